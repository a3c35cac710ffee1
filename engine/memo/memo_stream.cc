/*
 * Gives callers line-wise reading and writing of memo text on top of the engine-wide LineCache.
 * AssignMemo binds a stream, and Reset, Rewrite or Append must then open it before text can move.
 * Reading fetches one cached line at a time into buffer_; writing gathers text in PendingText and
 * moves it to a cache slot at a line end. Close has WriteMemo store what a writing stream
 * collected, then frees the cache. Begin and End bracket the work that depends on the current
 * area.
 */
#include "engine/memo/memo_stream.h"

#include "engine/base/error_codes.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_layout.h"
#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_state.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// Text-file results of the run time for misuse of a stream.
constexpr int kIoNotOpen = 103;
constexpr int kIoNotInput = 104;
constexpr int kIoNotOutput = 105;
// The memo engine's own stream results.
constexpr int kIoNoCache = 8;
constexpr int kIoCannotRead = 100;
constexpr int kIoCannotStore = 101;
constexpr int kIoBadMode = 102;

constexpr size_t kChunk = 255;  // the stream's buffer

}  // namespace

void AssignMemo(MemoStream& stream, int32_t& block) {
  if (MemoCheck("AssignMemo")) return;
  // An open stream is closed while block_ and area_ still hold the old binding, since Close may
  // store a memo there. The new block variable must outlive the stream, because Close and the
  // destructor can write through the pointer.
  if (stream.mode_ != MemoStream::Mode::kClosed) stream.Close();
  stream.mode_ = MemoStream::Mode::kClosed;
  stream.buffer_.clear();
  stream.buffered_ = false;
  stream.io_result_ = 0;
  stream.block_ = &block;
  stream.area_ = Eng().CurrentArea;
}

MemoStream::~MemoStream() {
  if (mode_ != Mode::kClosed) Close();
}

int MemoStream::IoResult() {
  int r = io_result_;
  io_result_ = 0;
  return r;
}

// Switches to the bound area and remembers the caller's in saved_area_. There is one such field,
// so pairs must not nest: a second Begin before End would save the stream's own area as the
// caller's.
bool MemoStream::Begin() {
  if (!block_) {
    if (io_result_ == 0) io_result_ = kIoNotOpen;
    return false;
  }
  saved_area_ = Eng().CurrentArea;
  Eng().CurrentArea = area_;
  return true;
}

void MemoStream::End() {
  Eng().CurrentArea = saved_area_;
}

bool MemoStream::AllocateBuffer() {
  std::string().swap(buffer_);
  buffered_ = false;
  try {
    buffer_.reserve(kChunk + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool MemoStream::Open(int mode) {
  switch (mode) {
    case 1:
      return Reset();
    case 2:
      return Rewrite();
    case 3:
      return Append();
    default:
      if (io_result_ == 0) io_result_ = kIoBadMode;
      return false;
  }
}

bool MemoStream::BeginOpen() {
  if (mode_ != Mode::kClosed) Close();
  if (!Begin()) return false;
  if (AllocateBuffer() && EnsureLineCache()) return true;
  io_result_ = kIoNoCache;
  DropOpenState();
  End();
  return false;
}

void MemoStream::DropOpenState() {
  MemoState().LineCache.reset();
  std::string().swap(buffer_);
}

bool MemoStream::Reset() {
  if (!BeginOpen()) return false;
  MemoEngineState& m = MemoState();
  const bool ok = GetMemo(*block_, 0);
  m.NextLine = 1;
  if (ok) {
    mode_ = Mode::kReading;
  } else {
    io_result_ = kIoCannotRead;
    DropOpenState();
  }
  End();
  return ok;
}

bool MemoStream::Append() {
  if (!BeginOpen()) return false;
  MemoEngineState& m = MemoState();
  const bool ok = GetMemo(*block_, 0);
  if (ok) {
    mode_ = Mode::kWriting;
    const auto& first = (*m.LineCache)[0];
    // Writing goes on after the last line, so three lines give NextLine = 4; a memo with no text
    // starts at slot 1 again.
    m.NextLine = static_cast<int16_t>(m.LineCount + 1);
    if (m.LineCount == 1 && (!first || first->empty())) m.NextLine = 1;
    m.PendingText.clear();
  } else {
    io_result_ = kIoCannotRead;
    DropOpenState();
  }
  End();
  return ok;
}

bool MemoStream::Rewrite() {
  if (!BeginOpen()) return false;
  MemoEngineState& m = MemoState();
  EmptyLineCache();
  *block_ = 0;
  m.NextLine = 1;
  // Zero, unlike GetMemo's 1, tells Close that nothing was written, so closing at once leaves
  // block 0 without an error.
  m.LineCount = 0;
  m.PendingText.clear();
  mode_ = Mode::kWriting;
  End();
  return true;
}

// Moves one cached line into buffer_ and advances NextLine. The added CR LF keeps an empty line
// from looking like the end: its buffer holds two characters, while a buffer left empty is what
// Eof reports as the end.
bool MemoStream::Refill() {
  MemoEngineState& m = MemoState();
  buffer_.clear();
  buffered_ = true;
  if (!m.LineCache) {
    io_result_ = kIoNotInput;
    return false;
  }
  if (m.NextLine > m.LineCount || m.NextLine < 1 || m.NextLine > dbt::kMaxLines) return false;
  const auto& first = (*m.LineCache)[0];
  const auto& slot = (*m.LineCache)[m.NextLine - 1];
  if (!first || !slot) return false;
  buffer_.assign(*slot, 0, dbt::kStreamLineLen);
  buffer_ += "\r\n";
  ++m.NextLine;
  return true;
}

bool MemoStream::Eof() {
  if (mode_ != Mode::kReading) {
    if (io_result_ == 0) io_result_ = mode_ == Mode::kClosed ? kIoNotOpen : kIoNotInput;
    return true;
  }
  if (io_result_ != 0) return true;
  if (!buffered_ || buffer_.empty()) {
    if (!Begin()) return true;
    Refill();
    End();
  }
  return buffer_.empty();
}

bool MemoStream::ReadLine(std::string* line) {
  line->clear();
  if (Eof()) return false;
  // GetMemo splits lines at CR, so the first one found here is the one Refill added.
  size_t cr = buffer_.find('\r');
  *line = buffer_.substr(0, cr);
  buffer_.clear();  // the refill held exactly one line and its CR LF
  return true;
}

void MemoStream::Deliver(std::string_view chunk) {
  MemoEngineState& m = MemoState();
  if (!m.LineCache) {
    io_result_ = kIoNotInput;
    return;
  }
  if (m.NextLine > dbt::kMaxLines) {
    io_result_ = kIoCannotStore;
    return;
  }
  bool has_cr = false;
  std::string rest;
  for (char c : chunk) {
    if (c == '\r') {
      has_cr = true;
    } else if (c != '\n') {
      rest.push_back(c);
    }
  }
  m.PendingText += rest;
  if (m.PendingText.size() > dbt::kMaxLineLen) m.PendingText.resize(dbt::kMaxLineLen);
  // LineCount takes in the line still being built, even before its line end arrives; WriteMemo
  // subtracts it again while PendingText holds text.
  m.LineCount = m.NextLine;
  if (has_cr) {
    try {
      (*m.LineCache)[m.NextLine - 1] = m.PendingText;
    } catch (const std::bad_alloc&) {
      io_result_ = kIoCannotStore;
      return;
    }
    ++m.NextLine;
    m.PendingText.clear();
  }
}

bool MemoStream::BeginWrite() {
  if (mode_ != Mode::kWriting) {
    if (io_result_ == 0) io_result_ = mode_ == Mode::kClosed ? kIoNotOpen : kIoNotOutput;
    return false;
  }
  // A pending result is tested first, so the area is not switched when nothing will be written and
  // no End follows.
  return io_result_ == 0 && Begin();
}

void MemoStream::Write(std::string_view text) {
  if (!BeginWrite()) return;
  for (size_t at = 0; at < text.size() && io_result_ == 0; at += kChunk) {
    Deliver(text.substr(at, kChunk));
  }
  End();
}

void MemoStream::WriteLineEnd() {
  if (!BeginWrite()) return;
  Deliver("\r\n");
  End();
}

void MemoStream::Close() {
  if (mode_ == Mode::kClosed) {
    if (io_result_ == 0) io_result_ = kIoNotOpen;
    return;
  }
  if (!Begin()) return;
  MemoEngineState& m = MemoState();
  if (mode_ == Mode::kWriting) {
    int32_t block = WriteMemo();
    // Lines were counted but no new memo exists, so the caller's variable keeps its value.
    // WriteMemo has to run before the cache is emptied below.
    if (block == 0 && m.LineCount > 0) {
      if (io_result_ == 0) io_result_ = kIoCannotStore;
    } else {
      *block_ = block;
    }
  }
  EmptyLineCache();
  m.LineCache.reset();
  mode_ = Mode::kClosed;
  std::string().swap(buffer_);
  buffered_ = false;
  End();
}

int32_t WriteMemo() {
  MemoEngineState& m = MemoState();
  if (MemoCheck("WriteMemo")) return 0;
  MemoDesc* d = CurrentMemoDesc();
  const bool has_pending = !m.PendingText.empty();
  const int last = has_pending ? m.LineCount - 1 : m.LineCount;
  std::string bytes;
  size_t size = 0;
  try {
    for (int i = 1; i <= last && i <= dbt::kMaxLines; ++i) {
      const auto& slot = m.LineCache ? (*m.LineCache)[i - 1] : std::nullopt;
      if (slot) bytes += *slot;
      bytes += "\r\n";
    }
    // The CR LF after the pending text is written but not counted.
    size = bytes.size() + 1 + m.PendingText.size();
    // Pending text "abc" on its own gives 0 + 1 + 3 = 4 and is stored; "ab" gives 3 and is not.
    if (size < 4) return 0;
    if (has_pending) bytes += m.PendingText + "\r\n";
    bytes.append(dbt::kEndMark, dbt::kEndMarkSize);
  } catch (const std::bad_alloc&) {
    SetMemoError(kErrNoMemory, MemoName());
    return 0;
  }
  os::FileSystem& fs = *Eng().Fs;
  uint64_t free_bytes = 0;
  if (fs.FreeSpace(d->MemoPath, &free_bytes) == 0 && free_bytes <= size) {
    SetMemoError(kErrMemoDiskFull, d->MemoPath);
    return 0;
  }
  // PrepareAppend gives the byte offset for the new memo, with 0 meaning failure. For example,
  // 1100 bytes go out as 512, 512 and 76, and an offset of 1536 is returned as block 3.
  const uint64_t base = PrepareAppend();
  if (base == 0) return 0;
  for (size_t at = 0; at < bytes.size(); at += dbt::kBlockSize) {
    const size_t n = std::min(dbt::kBlockSize, bytes.size() - at);
    uint16_t rc = fs.WriteAt(d->MemoFile, base + at, bytes.data() + at, n);
    if (rc != 0) {
      SetMemoError(rc, MemoName());
      return 0;
    }
  }
  FinishAppend();
  if (Eng().ErrCode != 0) return 0;
  return static_cast<int32_t>(base / dbt::kBlockSize);
}

int32_t WriteMemoLines(const std::vector<std::string>& lines) {
  int32_t block = 0;
  MemoStream s;
  AssignMemo(s, block);
  if (!s.Bound() || !s.Rewrite()) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    s.Write(lines[i]);
    if (i + 1 < lines.size()) s.WriteLineEnd();
  }
  // Close has to come before the return: it puts the block number into the variable that is
  // returned.
  s.Close();
  return block;
}

}  // namespace kelvane
