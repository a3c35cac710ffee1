// MemoStream: a text stream over one memo, the way callers read and write
// memo text as lines. AssignMemo binds it to the caller's 32-bit block
// variable and to the work area current at that moment; every stream
// operation makes that area current while it runs and restores CurrentArea
// afterwards.
//
//   closed --Reset--> reading --Close--> closed
//   closed --Rewrite/Append--> writing --Close (stores a new memo)--> closed
//
// Reading hands out the memo's lines in order, each cut to 253 characters;
// the end of the stream follows the last line. Writing collects lines (text
// up to each line end, CR and LF removed) and text after the last line end;
// Close stores them as a new memo at the end of the memo file and puts its
// block into the caller's variable. Nothing is changed in place.
//
// The reader state is engine-wide (memo_state.h): at most one stream may be
// open at a time; a second stream, or a memo value evaluated meanwhile,
// replaces the first one's lines.
//
// I/O results (IoResult, taken and cleared like a text file's): 8 no memory
// for the line cache, 100 the memo cannot be read at open, 101 a line cannot
// be stored (a 1025th line, memory short) or Close could not store the text
// written, 102 unknown open mode, 104 no line cache at a refill or delivery.
// After a failure further reads and writes do nothing until IoResult is
// taken; Close always releases the stream. Engine errors (ErrCode) are set
// as well where the memo engine reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

class MemoStream {
 public:
  enum class Mode { kClosed, kReading, kWriting };

  MemoStream() = default;
  MemoStream(const MemoStream&) = delete;
  MemoStream& operator=(const MemoStream&) = delete;
  ~MemoStream();  // closes an open stream (storing what was written)

  // Opening. Each returns true when the stream is open afterwards.
  bool Reset();    // for reading
  bool Rewrite();  // for writing a new memo; the block variable := 0
  bool Append();   // reads the memo, then writes it and new lines as a new memo
  // Opens with a raw text-file mode byte (1 read, 2 write, 3 append);
  // any other value gives 102.
  bool Open(int mode);

  // Reading: the next line without its line end; false at the end.
  bool ReadLine(std::string* line);
  bool Eof();

  // Writing.
  void Write(std::string_view text);
  void WriteLineEnd();
  void WriteLine(std::string_view text) {
    Write(text);
    WriteLineEnd();
  }

  void Close();

  // The latest I/O result; reading it clears it.
  int IoResult();

  bool Bound() const { return block_ != nullptr; }
  Mode mode() const { return mode_; }

 private:
  friend void AssignMemo(MemoStream& stream, int32_t& block);

  bool Begin();  // selects the stream's area; false when it must not run
  void End();    // restores the caller's area
  bool Refill();
  void Deliver(std::string_view chunk);
  bool AllocateBuffer();
  // Closes an open stream, selects its area and prepares the buffer and line cache; false (area
  // restored, result set) when the stream is unbound or memory is short. On true End() is owed.
  bool BeginOpen();
  void DropOpenState();  // frees the line cache and the buffer after a failed open
  // Checks the stream takes output and selects its area; on true End() is owed.
  bool BeginWrite();

  int32_t* block_ = nullptr;
  uint8_t area_ = 0;
  uint8_t saved_area_ = 0;
  Mode mode_ = Mode::kClosed;
  std::string buffer_;  // reading: the refilled line with CR LF
  bool buffered_ = false;
  int io_result_ = 0;
};

// Binds `stream` (closed, without buffer) to the caller's block variable and
// to the current area. When MemoCheck("AssignMemo") fails (215 no table, 1019
// no memo file) the stream stays unbound and nothing else happens.
void AssignMemo(MemoStream& stream, int32_t& block);

// Stores the stream's collected lines and pending text as a new memo: the
// block, 0 when nothing was written (total below 4 bytes, or a failure:
// 1004 disk full with MemoPath, PrepareAppend's errors, a write's code with
// the memo name).
int32_t WriteMemo();

// Writes `lines` as one memo (line ends between the lines, none after the
// last) and returns its block; 0 when nothing was stored. Used for a list of
// lines held by a caller (the object interface's memo writer).
int32_t WriteMemoLines(const std::vector<std::string>& lines);

}  // namespace kelvane
