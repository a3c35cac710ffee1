#include "engine/index/index_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <vector>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/expr/expr.h"
#include "engine/index/key_sort.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/os/dos_errors.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/scratch_files.h"
#include "engine/table/work_areas.h"

namespace kelvane {

using namespace ndx;

std::string IndexNameOf(std::string_view text) {
  std::string name = TakeFileName(text);
  if (name.empty()) return {};
  return DefaultExtension(name, "ndx");
}

namespace {

using keysort::MergeRuns;
using keysort::Pool;
using keysort::RunFile;
using keysort::SortItem;
using keysort::SortPool;
using keysort::SortSpec;
using keysort::WriteRun;

// An option word after the file name (a name may hold the word itself).
bool HasOption(std::string_view text, std::string_view option) {
  TakeFileName(text);
  std::string up = " " + UpperAscii(text);
  return up.find(option) != std::string::npos;
}

// Whether any open index of any area has this file name.
bool IndexFileOpen(const std::string& file) {
  const std::string up = UpperAscii(file);
  for (int area = 1; area <= kMaxAreas - 1; ++area) {
    WorkArea* a = AreaAt(area);
    if (!a || !a->IndexData) continue;
    auto* s = static_cast<IndexAreaState*>(a->IndexData.get());
    for (int i = 1; i <= kIndexSlots; ++i) {
      if (s->openList[i] && UpperAscii(s->openList[i]->fileName) == up) return true;
    }
  }
  return false;
}

// Writes the B-tree bottom-up, node by node in increasing block order. Each
// level is a node image being filled; level 0 is the leaf.
class TreeWriter {
 public:
  explicit TreeWriter(IndexDesc& d)
      : es_(d.EntrySize()), kl_(d.KeyLen()), max_(d.MaxKeys()), d_(d) {
    levels_.emplace_back();
  }

  void Add(const uint8_t* key, uint32_t recno) {
    if (levels_[0].count >= max_) {
      std::memcpy(last_key_, Entry(levels_[0], levels_[0].count - 1) + kKeyOffset, kl_);
      const uint32_t child = Write(levels_[0]);
      Carry(1, child);  // may add a level: no reference into levels_ is kept
    }
    Level& leaf = levels_[0];
    uint8_t* e = Entry(leaf, leaf.count++);
    Put32(e + kChildOffset, 0);
    Put32(e + kRecnoOffset, recno);
    std::memcpy(e + kKeyOffset, key, kl_);
  }

  // Writes what remains; returns the root block.
  //
  // Every leaf stays at one depth. An inner level that has just written a
  // full node holds nothing for the last node of the level below; instead of
  // passing that node up a level (which would put it, and all below it, one
  // level higher than its neighbours), the written node P gives its
  // rightmost child R to a new node N of its own level: N = [R] + last, and
  // P's last entry becomes P's rightmost child. P is rewritten in place and
  // the separator that names P above takes P's new greatest key.
  uint32_t Finish() {
    uint32_t last = Write(levels_[0]);
    bool moved = false;  // the written node of the level below lost its rightmost child
    uint8_t moved_key[kMaxKeyLen] = {};  // ...and this is now its greatest key
    for (size_t i = 1; i < levels_.size(); ++i) {
      Level& n = levels_[i];
      if (n.count > 0) {
        // The node below that changed is this level's last entry.
        if (moved) std::memcpy(Entry(n, n.count - 1) + kKeyOffset, moved_key, kl_);
        Put32(Entry(n, n.count) + kChildOffset, last);
        last = Write(n);
        moved = false;
        continue;
      }
      Written& p = written_[i];
      if (max_ < 2 || p.number == 0) continue;  // a node of one key cannot give one away
      // N: the entry of R (its greatest key, changed if R itself gave one away), then `last`.
      uint8_t* e = Entry(n, n.count++);
      Put32(e + kChildOffset, Get32(p.b + kEntriesOffset + max_ * es_ + kChildOffset));
      Put32(e + kRecnoOffset, 0);
      std::memcpy(e + kKeyOffset, moved ? moved_key : p.greatest, kl_);
      Put32(Entry(n, n.count) + kChildOffset, last);
      // P: its last entry's child becomes its rightmost; that entry's key is P's greatest now.
      uint8_t* pe = p.b + kEntriesOffset + (max_ - 1) * es_;
      std::memcpy(moved_key, pe + kKeyOffset, kl_);
      Put32(pe + kRecnoOffset, 0);
      std::memset(pe + kKeyOffset, 0, kl_);
      std::memset(pe + es_, 0, es_);  // R's old place past the rightmost
      Put16(p.b + kCountOffset, static_cast<uint16_t>(max_ - 1));
      Rewrite(p.number, p.b);
      last = Write(n);
      moved = true;
    }
    Flush();
    return last;
  }

 private:
  struct Level {
    uint8_t b[kBlockSize] = {};
    int count = 0;
  };
  // The last full inner node written at a level, kept for the balanced finish.
  struct Written {
    uint32_t number = 0;
    uint8_t b[kBlockSize] = {};
    uint8_t greatest[kMaxKeyLen] = {};  // the greatest key of its subtree
  };
  uint8_t* Entry(Level& l, int i) { return l.b + kEntriesOffset + i * es_; }

  // Level i receives child `child` (greatest key last_key_); a full node
  // takes it as its rightmost child and is written, its parent receiving
  // the entry in turn.
  void Carry(size_t i, uint32_t child) {
    for (;; ++i) {
      if (i >= levels_.size()) levels_.emplace_back();
      Level& n = levels_[i];
      if (n.count < max_) {
        uint8_t* e = Entry(n, n.count++);
        Put32(e + kChildOffset, child);
        Put32(e + kRecnoOffset, 0);
        std::memcpy(e + kKeyOffset, last_key_, kl_);
        return;
      }
      Put32(Entry(n, n.count) + kChildOffset, child);
      Written& w = written_[i];
      std::memcpy(w.b, n.b, kBlockSize);
      std::memcpy(w.greatest, last_key_, kl_);
      child = Write(n);
      w.number = child;
      Put16(w.b + kCountOffset, static_cast<uint16_t>(max_));
    }
  }

  // Puts a node already handed to Write back with new bytes.
  void Rewrite(uint32_t number, const uint8_t* b) {
    if (number >= first_unflushed_) {
      std::memcpy(buf_.data() + size_t(number - first_unflushed_) * kBlockSize, b, kBlockSize);
      return;
    }
    if (uint16_t rc = d_.fs->WriteAt(d_.fh, uint64_t(number) * kBlockSize, b, kBlockSize))
      AbortIndex(rc, " [MakeIndex]");
  }

  // Appends the node to the write buffer and empties it.
  uint32_t Write(Level& n) {
    const uint32_t number = next_++;
    Put16(n.b + kCountOffset, static_cast<uint16_t>(n.count));
    buf_.insert(buf_.end(), n.b, n.b + kBlockSize);
    std::memset(n.b, 0, kBlockSize);
    n.count = 0;
    if (buf_.size() >= kFlushBytes) Flush();
    return number;
  }

  void Flush() {
    if (buf_.empty()) return;
    if (uint16_t rc = d_.fs->WriteAt(d_.fh, uint64_t(first_unflushed_) * kBlockSize, buf_.data(),
                                     buf_.size()))
      AbortIndex(rc, " [MakeIndex]");
    first_unflushed_ = next_;
    buf_.clear();
  }

  static constexpr size_t kFlushBytes = 64 * 1024;
  const int es_, kl_, max_;
  IndexDesc& d_;
  std::vector<Level> levels_;
  std::map<size_t, Written> written_;
  uint8_t last_key_[kMaxKeyLen] = {};
  uint32_t next_ = 1;
  uint32_t first_unflushed_ = 1;
  std::vector<uint8_t> buf_;
};

// The folder of `file`, where its run file goes and whose free space counts:
// "." for a bare name, "/" for a file at the root.
std::string DirectoryOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// The first failure of the build and of the steps that close it.
struct Outcome {
  uint16_t code = 0;
  std::string text;
  void Keep(uint16_t rc, const std::string& what) {
    if (rc == 0 || code != 0) return;
    code = rc;
    text = what;
  }
};

// The record position of the table, set back after the build walked it.
class SavedPosition {
 public:
  explicit SavedPosition(const WorkArea& a)
      : recno_(a.Dbf.RecordNo), buf_(a.Dbf.RecBuf), eof_(a.Dbf.AtEof), bof_(a.Dbf.AtBof) {}
  void Restore(WorkArea& a) const {
    a.Dbf.RecordNo = recno_;
    a.Dbf.RecBuf = buf_;
    a.Dbf.AtEof = eof_;
    a.Dbf.AtBof = bof_;
    if (recno_ >= 1 && recno_ <= a.Dbf.RecordCount) RecordToImage(a);
  }

 private:
  const int32_t recno_;
  const std::vector<uint8_t> buf_;
  const bool eof_, bof_;
};

// A descriptor for a new index of a key expression or a key maker; null
// when the expression does not compile (its error set).
std::unique_ptr<IndexDesc> NewIndexDesc(KeyMakerFn key_maker, const std::string& expr_text,
                                        bool soundex, bool descending, const std::string& file) {
  auto d = std::make_unique<IndexDesc>();
  d->fs = Eng().Fs;
  d->fileName = file;
  d->exprKey = key_maker == nullptr;
  d->keyMaker = key_maker;
  if (!d->exprKey) {
    d->soundex = soundex;
    d->descending = descending;
    return d;
  }
  d->expr = AssignExpr(expr_text);
  if (!d->expr) return nullptr;
  return d;
}

// The key type of the new index; aborts on an expression of another type.
char KeyTypeOf(const IndexDesc& d) {
  if (!d.exprKey) return 'C';
  const char type = d.expr->resultType;
  if (type != 'C' && type != 'D' && type != 'N' && type != 'F')
    AbortIndex(kErrInternal, "Wrong parser return type");
  return type;
}

// The key length: 8 for numbers and dates, 4 for a SOUNDEX key, else the
// length of the current record's key.
int KeyLengthOf(WorkArea& a, IndexDesc& d, char type, bool soundex) {
  if (type != 'C') return 8;
  if (!d.exprKey && soundex) return 4;
  if (a.Dbf.RecordCount > 0 && a.Dbf.RecordNo >= 1 && a.Dbf.RecordNo <= a.Dbf.RecordCount) {
    GetDbfRecord(a.Dbf, a.Dbf.RecordNo);
    RecordToImage(a);
  }
  const int key_len = static_cast<int>(EvalKey(d).size());
  AbortIfError();
  return key_len;
}

// Fills the anchor header of the new index; returns its key length.
int SetUpHeader(WorkArea& a, IndexDesc& d, bool soundex, bool unique,
                const std::string& expr_text) {
  const char type = KeyTypeOf(d);
  d.header[kTypeOffset] = static_cast<uint8_t>(type);
  d.keyType = type;
  d.charKey = type == 'C';
  d.SetRoot(1);
  d.SetNextFree(2);
  const int key_len = KeyLengthOf(a, d, type, soundex);
  if (key_len < 1 || key_len > kMaxKeyLen)
    AbortIndex(kErrInvalidSize, "Incorrect key length: Must be 1 to 100.");
  Put16(d.header + kKeyLenOffset, static_cast<uint16_t>(key_len));
  Put16(d.header + kMaxKeysOffset, MaxKeysFor(key_len));
  Put16(d.header + kNumericOffset, type == 'C' ? 0 : 1);
  Put16(d.header + kEntrySizeOffset, EntrySizeFor(key_len));
  d.header[kUniqueOffset] = unique ? 1 : 0;
  d.exprText = d.exprKey ? NormaliseExpr(expr_text, 0) : KeyMakerMarker();
  return key_len;
}

// Aborts with 227 when the folder of `file` cannot hold the sort records of
// `n` records and the tree.
void CheckDiskSpace(const IndexDesc& d, int64_t n, int rec_size, const std::string& file) {
  uint64_t needed = uint64_t(n) * rec_size;
  int64_t per = 1;
  for (int i = 1; i < 40; ++i) {
    per *= d.MaxKeys();
    needed += uint64_t(n / per) * kBlockSize + kBlockSize;
    if (n / per == 0) break;
  }
  uint64_t free_bytes = 0;
  if (Eng().Fs->FreeSpace(DirectoryOf(file), &free_bytes) == 0 && free_bytes < needed) {
    AbortIndex(kErrNoDiskSpace, "Available disk space: " + std::to_string(free_bytes) +
                                    "; needed: " + std::to_string(needed) + " [MakeIndex]");
  }
}

// The sort records of every record of the table: one sequential pass in
// large reads, into the pool and, when the pool is full, into sorted runs.
class KeyCollector {
 public:
  KeyCollector(WorkArea& a, IndexDesc& d, const SortSpec& spec, uint64_t budget,
               const std::string& dir)
      : a_(a), d_(d), spec_(spec), dir_(dir) {
    pool_limit_ = std::max<size_t>(
        spec.rec_size,
        static_cast<size_t>(budget / (spec.rec_size + sizeof(SortItem) + 4) * spec.rec_size));
    pool_.bytes.reserve(static_cast<size_t>(
        std::min<uint64_t>(uint64_t(a.Dbf.RecordCount) * spec.rec_size, pool_limit_)));
  }

  void CollectAll() {
    const int64_t n = a_.Dbf.RecordCount;
    const int rec_len = a_.Dbf.RecLen;
    const int chunk_recs = std::max(1, (64 * 1024) / std::max(1, rec_len));
    std::vector<uint8_t> chunk(size_t(chunk_recs) * rec_len);
    a_.Dbf.RecBuf.resize(rec_len);
    for (int64_t first = 1; first <= n; first += chunk_recs) {
      const int64_t count = std::min<int64_t>(chunk_recs, n - first + 1);
      ReadChunk(first, count, chunk);
      for (int64_t i = 0; i < count; ++i) {
        std::memcpy(a_.Dbf.RecBuf.data(), chunk.data() + i * rec_len, rec_len);
        Add(static_cast<int32_t>(first + i));
      }
    }
  }

  Pool& pool() { return pool_; }
  RunFile& runs() { return runs_; }

 private:
  void ReadChunk(int64_t first, int64_t count, std::vector<uint8_t>& chunk) {
    const int rec_len = a_.Dbf.RecLen;
    size_t done = 0;
    const uint64_t at = a_.Dbf.HeaderLen + uint64_t(first - 1) * rec_len;
    uint16_t rc =
        Eng().Fs->ReadAt(a_.Dbf.FileHandle, at, chunk.data(), size_t(count) * rec_len, &done);
    if (rc == 0 && done != size_t(count) * rec_len) rc = os::kDosReadFault;
    if (rc != 0) AbortIndex(rc, " [MakeIndex]");
  }

  // The key of the record in RecBuf, numbered `recno`, into the pool.
  void Add(int32_t recno) {
    a_.Dbf.RecordNo = recno;
    if (!d_.exprKey) RecordToImage(a_);
    key_ = EvalKey(d_);
    AbortIfError();
    if (!d_.exprKey && key_.size() > 100) key_.resize(100);
    key_.resize(spec_.key_len, spec_.type == 'C' ? ' ' : '\0');
    if (pool_.bytes.size() + spec_.rec_size > pool_limit_) WriteRun(runs_, pool_, spec_, dir_);
    const size_t o = pool_.bytes.size();
    pool_.bytes.resize(o + spec_.rec_size);
    std::memcpy(pool_.bytes.data() + o, key_.data(), spec_.key_len);
    Put32(pool_.bytes.data() + o + spec_.key_len, static_cast<uint32_t>(recno));
  }

  WorkArea& a_;
  IndexDesc& d_;
  const SortSpec& spec_;
  const std::string& dir_;
  size_t pool_limit_ = 0;
  Pool pool_;
  RunFile runs_;
  std::string key_;
};

// The budget less the fixed buffers (table chunk, run staging, node writes)
// goes to the sort records.
uint64_t SortBudget() {
  constexpr uint64_t kFixed = 256 * 1024;
  const uint64_t whole = std::max<uint64_t>(Eng().IndexBuildBudget, 4096);
  return whole > 2 * kFixed ? whole - kFixed : whole / 2;
}

// Builds the whole index into d.fh: header, collected and sorted keys, the
// tree and the anchor. Aborts (IndexAbort) on a failure.
void BuildIndexFile(WorkArea& a, IndexDesc& d, bool soundex, bool unique,
                    const std::string& expr_text, const std::string& file) {
  const int key_len = SetUpHeader(a, d, soundex, unique, expr_text);
  const SortSpec spec{d.keyType, key_len, key_len + 4};
  CheckDiskSpace(d, a.Dbf.RecordCount, spec.rec_size, file);
  const uint64_t budget = SortBudget();
  const std::string dir = DirectoryOf(file);
  KeyCollector keys(a, d, spec, budget, dir);
  keys.CollectAll();
  // Order and write.
  TreeWriter tree(d);
  std::string prev;
  bool have_prev = false;
  auto take = [&](const uint8_t* rec) {
    if (unique && have_prev && std::memcmp(prev.data(), rec, key_len) == 0) return;
    prev.assign(reinterpret_cast<const char*>(rec), key_len);
    have_prev = true;
    tree.Add(rec, Get32(rec + key_len));
  };
  Pool& pool = keys.pool();
  if (keys.runs().runs.empty()) {
    SortPool(pool, spec);
    for (uint32_t i : pool.order) take(pool.bytes.data() + size_t(i) * spec.rec_size);
  } else {
    if (!pool.bytes.empty()) WriteRun(keys.runs(), pool, spec, dir);
    std::vector<uint8_t>().swap(pool.bytes);
    std::vector<uint32_t>().swap(pool.order);
    MergeRuns(keys.runs(), spec, budget, take);
  }
  const uint32_t root = tree.Finish();
  d.SetRoot(root);
  d.SetNextFree(root + 1);
  WriteAnchorNode(d, a);
}

// Closes the scratch file of the build and, when all went well, renames it
// over `*file` (a pack renames its scratch files itself: no `file`); a
// failure of these steps joins `outcome`, and a failed build leaves no
// scratch file.
void CloseIndexFile(IndexDesc& d, const std::string& scratch, const std::string* file,
                    Outcome& outcome) {
  os::FileSystem& fs = *Eng().Fs;
  const bool built = outcome.code == 0;
  uint16_t rc = built ? fs.Flush(d.fh) : 0;
  const uint16_t close_rc = fs.Close(d.fh);
  if (rc == 0) rc = close_rc;
  if (rc == 0 && built && file) rc = fs.Rename(scratch, NameOnDisk(*file));
  outcome.Keep(rc, "Error writing index file " + d.fileName);
  d.fh = os::kNoFile;
  if (outcome.code != 0) fs.Remove(scratch);
}

}  // namespace

void CreateIndex(KeyMakerFn key_maker, std::string_view expression, bool soundex, bool descending,
                 bool unique, const std::string& file, const std::string* keep_as) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  const std::string expr_text = RTrim(LTrim(expression));
  if (!key_maker && expr_text.empty()) {
    SetError(kErrInternal,
             "Neither Expression nor KeyMaker defined [MakeIndex(<...>," + file + ")]");
    return;
  }
  WorkArea* area = CurrentWorkArea();
  if (!area) {
    SetError(kErrNoDatabaseInUse, "database not open attempting to index to" + file +
                                      ". [MakeIndex(<...>," + file + ")]");
    return;
  }
  WorkArea& a = *area;
  const std::string suffix = " [MakeIndex(<...>," + file + ")]";
  if (!key_maker && expression.size() > 100) {
    SetError(kErrExpressionTooLong, "Expression length exceeds 100 bytes" + suffix);
    return;
  }
  std::unique_ptr<IndexDesc> d = NewIndexDesc(key_maker, expr_text, soundex, descending, file);
  if (!d) {
    if (e.ErrCode == 0) SetError(kErrInternal, "Invalid dBASE key expression" + suffix);
    return;
  }
  struct ExprRelease {
    IndexDesc* d;
    ~ExprRelease() {
      if (d->expr) FreeExpr(d->expr);
    }
  } release_expr{d.get()};
  // A pack builds the new version of an index that stays open meanwhile.
  if (!keep_as && IndexFileOpen(file)) {
    SetError(kErrFileInUse, file + suffix);
    return;
  }
  bool reopened = false;
  if (!a.Exclusive) {
    if (ReopenDbf(true) != 0) {
      SetError(kErrExclusiveRequired, a.Dbf.Path + suffix);
      return;
    }
    reopened = true;
  }
  const SavedPosition position(a);
  // The index is built under a scratch name and renamed over the old file
  // only when complete: a failure, a full disk or a kill leaves the old
  // index whole (and, for a new one, no file).
  const std::string scratch = keep_as ? *keep_as : ScratchName(file);
  Outcome outcome;
  bool created = false;
  try {
    if ((!keep_as && FileHeldOpen(file)) || e.Fs->Create(scratch, &d->fh) != 0) {
      d->fh = os::kNoFile;
      AbortIndex(kErrIndexNotOpen, "File not open" + file);
    }
    created = true;
    BuildIndexFile(a, *d, soundex, unique, expr_text, file);
  } catch (const IndexAbort&) {
    outcome = {e.ErrCode, e.ErrText};
  } catch (const std::bad_alloc&) {
    outcome = {kErrNoMemory, " [MakeIndex]"};
  }
  // Always: the table back where it was, the file closed.
  position.Restore(a);
  if (created && d->fh != os::kNoFile)
    CloseIndexFile(*d, scratch, keep_as ? nullptr : &file, outcome);
  if (reopened) outcome.Keep(ReopenDbf(false), a.Dbf.Path);
  e.ErrCode = 0;
  if (outcome.code != 0) SetError(outcome.code, outcome.text + suffix);
}

void MakeIndex(std::string_view expression, std::string_view text) {
  const std::string name = IndexNameOf(text);
  if (name.empty()) {
    SetError(kErrInvalidParameter, "index filename not specified [MakeIndex]");
    return;
  }
  CreateIndex(nullptr, expression, false, false, HasOption(text, " UNIQUE"), ExpandPath(name));
}

void MakeIndexCB(KeyMakerFn key_maker, std::string_view text) {
  const std::string name = IndexNameOf(text);
  if (name.empty()) {
    SetError(kErrInvalidParameter, "index filename not specified [MakeIndexCB]");
    return;
  }
  CreateIndex(key_maker, "", HasOption(text, " SOUNDEX"), HasOption(text, " DESCENDING"),
              HasOption(text, " UNIQUE"), ExpandPath(name));
}

}  // namespace kelvane
