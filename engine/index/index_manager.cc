#include "engine/index/index_manager.h"

#include <cstring>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/expr/expr.h"
#include "engine/index/index_build.h"
#include "engine/index/index_search.h"
#include "engine/index/index_tree.h"
#include "engine/index/key_insert.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/index/semaphore.h"
#include "engine/os/dos_errors.h"
#include "engine/table/navigation.h"
#include "engine/table/pack_commit.h"
#include "engine/table/scratch_files.h"
#include "engine/table/work_areas.h"

namespace kelvane {

using namespace ndx;

namespace {

constexpr size_t kNodeCacheBytes = 4096;  // 8 nodes for the controlling index

WorkArea& CurArea() {
  return *CurrentWorkArea();
}

std::string TableName() {
  return CurrentWorkArea() ? CurArea().Dbf.Path : std::string();
}

struct OpenOptions {
  std::string name;
  bool soundex = false, descending = false, nocache = false;
  bool hasExpr = false;
  std::string expr;
};

// The file name first (quoted when it holds blanks), then the options.
OpenOptions ParseOptions(std::string_view text) {
  OpenOptions o;
  o.name = TakeFileName(text);
  const std::string t = " " + NormaliseExpr(text, 1);
  const std::string up = UpperAscii(t);
  // The expression's quoted text keeps its letter case and runs to the last
  // quote of its kind, so it may hold the other kind of quote.
  size_t ex = up.find(" EXPR=");
  std::string head = ex == std::string::npos ? up : up.substr(0, ex);
  o.soundex = head.find(" SOUNDEX") != std::string::npos;
  o.descending = head.find(" DESCENDING") != std::string::npos;
  o.nocache = head.find(" NOCACHE") != std::string::npos;
  if (ex != std::string::npos) {
    size_t q = t.find_first_of("\"'", ex);
    if (q != std::string::npos) {
      size_t q2 = t.rfind(t[q]);
      o.hasExpr = true;
      o.expr = t.substr(q + 1, q2 == q ? std::string::npos : q2 - q - 1);
    }
  }
  return o;
}

// Refuses a name open in another area or slot.
bool IndexOpenCheck(const std::string& name, bool creating, int slot) {
  const std::string up = UpperAscii(name);
  for (int area = 1; area <= kMaxAreas - 1; ++area) {
    WorkArea* a = AreaAt(area);
    if (!a || !a->IndexData) continue;
    auto* s = static_cast<IndexAreaState*>(a->IndexData.get());
    for (int i = 1; i <= kIndexSlots; ++i) {
      IndexDesc* d = s->openList[i].get();
      if (!d || UpperAscii(d->fileName) != up) continue;
      if (area == Eng().CurrentArea && i == slot) continue;
      SetError(kErrInvalidParameter, "Index file already open: " + name + " for " + a->Dbf.Path +
                                         "\n\r" +
                                         (creating ? "Attempting to create index of same name for "
                                                   : "Attempting to set index of same name for ") +
                                         TableName() + ". [IndexOpen]");
      return false;
    }
  }
  return true;
}

void RebuildOrderTable(IndexAreaState& s) {
  for (int i = 1; i <= kIndexSlots; ++i) s.orderTable[i] = s.openList[i].get();
}

// A table taken for a moment (PACK and index builds in shared use) is
// shared again afterwards: an index opened meanwhile is shared like it.
uint8_t IndexOpenMode(const WorkArea& a) {
  if (Eng().OpenModeOverride >= 0) return static_cast<uint8_t>(Eng().OpenModeOverride);
  const bool shared = !a.Exclusive || a.ReopenedExclusive;
  return Eng().SharedMode && shared ? os::kModeShared : os::kModeExclusive;
}

// Holds the read or the index lock (`proc` is SetReadSemaphoreProc or
// SetLockSemaphoreProc) for a scope. A failed take is given back (the
// counts stay balanced) and aborts; Release gives the lock back and aborts
// on a failure; an abort inside the scope gives it back keeping its error.
class SemaphoreHold {
 public:
  explicit SemaphoreHold(void (*proc)(bool)) : proc_(proc) {
    proc_(true);
    if (Eng().ErrCode != 0) {
      GiveBack();
      throw IndexAbort{};
    }
  }
  SemaphoreHold(const SemaphoreHold&) = delete;
  SemaphoreHold& operator=(const SemaphoreHold&) = delete;
  ~SemaphoreHold() {
    if (held_) GiveBack();
  }
  void Release() {
    held_ = false;
    proc_(false);
    AbortIfError();
  }

 private:
  void GiveBack() {
    held_ = false;
    EngineState& e = Eng();
    const uint16_t code = e.ErrCode;
    const std::string text = e.ErrText;
    proc_(false);
    if (code != 0) {
      e.ErrCode = code;
      e.ErrText = text;
    }
  }

  void (*proc_)(bool);
  bool held_ = true;
};

// The index file `name` opened in the table's mode (read only beside a
// table open for reading only); aborts when it cannot be opened.
std::unique_ptr<IndexDesc> OpenIndexFile(WorkArea& a, const std::string& name,
                                         const std::string& ctx) {
  EngineState& e = Eng();
  auto d = std::make_unique<IndexDesc>();
  d->fs = e.Fs;
  d->fileName = name;
  RemoveLeftoverScratch(ScratchName(name), "index build");
  if (uint16_t rc = e.Fs->Open(name, IndexOpenMode(a), &d->fh)) {
    // The indexes of a table open for reading only are read only too.
    if (!os::IsNotWritable(rc) || a.Dbf.ReadOnlyCause == 0 ||
        e.Fs->Open(name, os::kModeReadShared, &d->fh) != 0) {
      d->fh = os::kNoFile;
      AbortIndex(rc, "Unable to open index: " + name + ctx);
    }
  }
  return d;
}

// Reads the anchor block of `d` into its header and returns the file's
// length, both taken together under the read lock: no other program changes
// the index meanwhile. Aborts on a damaged anchor. The stored key
// expression goes to *stored.
uint64_t ReadAnchorAndSize(IndexDesc& d, std::string* stored, const std::string& ctx) {
  EngineState& e = Eng();
  uint64_t size = 0;
  uint8_t head[kHeaderSize + kExprArea];
  size_t done = 0;
  uint16_t rc = 0;
  {
    SemaphoreHold read(SetReadSemaphoreProc);
    rc = e.Fs->Size(d.fh, &size);
    if (rc == 0) rc = e.Fs->ReadAt(d.fh, 0, head, sizeof head, &done);
    read.Release();
  }
  if (rc != 0) AbortIndex(rc, "Unable to open index: " + d.fileName + ctx);
  if (size < 2 * kBlockSize || done != sizeof head || !AnchorFault(head).empty()) {
    AbortIndex(kErrCorruptIndex, "Unable to open index: " + d.fileName + ctx);
  }
  std::memcpy(d.header, head, kHeaderSize);
  const char* stored_raw = reinterpret_cast<const char*>(head + kExprOffset);
  stored->assign(stored_raw, strnlen(stored_raw, kExprArea));
  return size;
}

// Compiles the key expression `norm` stored in `d` (as `stored`); aborts
// when it does not compile, does not fit the key length, or differs from
// the expression the caller named.
void SetUpExpressionKey(IndexDesc& d, const std::string& norm, const std::string& stored,
                        const OpenOptions& o, const std::string& ctx) {
  const std::string& name = d.fileName;
  if (norm == KeyMakerMarker()) {
    AbortIndex(kErrIndexVersion, "Key maker function required, \"" + name +
                                     "\" was created using KeyMaker function." + ctx);
  }
  const std::string invalid = "Invalid dBASE key expression or corrupted index file " + name + ctx;
  if (norm.empty()) AbortIndex(kErrCorruptIndex, invalid);
  d.expr = AssignExpr(norm);
  if (!d.expr) {
    Eng().ErrCode = 0;
    AbortIndex(kErrCorruptIndex, invalid);
  }
  // The key type is the expression's, whatever byte 9 holds; it must fit
  // the stored key length.
  d.keyType = d.expr->resultType;
  if (!KeyTypeFault(d.keyType, d.KeyLen()).empty()) {
    FreeExpr(d.expr);
    AbortIndex(kErrCorruptIndex, invalid);
  }
  if (o.hasExpr && NormaliseExpr(o.expr, 0) != norm) {
    FreeExpr(d.expr);
    AbortIndex(kErrCorruptIndex, "Expression in SetIndexTo parameter differs from one in " + name +
                                     "-file header:\n\r" + o.expr + "     - vs. - \n\r" + stored);
  }
}

// Keys from `key_maker` for an index made with one; aborts for an index of
// a key expression.
void SetUpKeyMaker(IndexDesc& d, KeyMakerFn key_maker, const std::string& norm,
                   const OpenOptions& o) {
  if (norm != KeyMakerMarker()) {
    AbortIndex(kErrIndexVersion,
               "Attempted use of Key Maker function with index file created with a dBASE key "
               "expression [OpenIndex/Set_Index_ToCB(" +
                   d.fileName + ")]");
  }
  d.exprKey = false;
  d.keyMaker = key_maker;
  d.soundex = o.soundex;
  d.descending = o.descending;
  d.keyType = 'C';
}

uint32_t BlocksOf(uint64_t bytes) {
  return static_cast<uint32_t>(std::min<uint64_t>(bytes / kBlockSize, 0xFFFFFFFFu));
}

// The next free block is the file's length in blocks. A difference is
// mended under the index lock, with anchor and length taken again there.
void MendNextFree(WorkArea& a, IndexDesc& ref, uint64_t size, const std::string& ctx) {
  if (BlocksOf(size) == ref.NextFree()) return;
  SemaphoreHold lock(SetLockSemaphoreProc);
  // The release of the index lock marks the change count as seen, so every
  // anchor of the area is brought up to date first.
  RefreshAnchors();
  ReadAnchor(ref);
  if (uint16_t code = Eng().Fs->Size(ref.fh, &size))
    AbortIndex(code, "Unable to open index: " + ref.fileName + ctx);
  const uint32_t blocks = BlocksOf(size);
  if (blocks != ref.NextFree()) {
    if (ref.Root() >= blocks)
      AbortIndex(kErrCorruptIndex, "Unable to open index: " + ref.fileName + ctx);
    ref.SetNextFree(blocks);
    ref.anchorModified = true;
    WriteAnchorNode(ref, a);
  }
  lock.Release();
}

// Goes to the first visible record in the order of the controlling index
// `ref`, or to the end when it has none.
void GoToFirstVisible(IndexDesc& ref, const WorkArea& a) {
  int32_t r = FirstIn(ref, false);
  if (r < 1 || r > a.Dbf.RecordCount) {
    GoToIndexEnd();
    return;
  }
  GotoRecord(r);
  while (!RecordVisible() && !ref.atEnd && Eng().ErrCode == 0) {
    r = NextIn(ref);
    if (ref.atEnd) break;
    GotoRecord(r);
  }
  if (ref.atEnd) GoToIndexEnd();
}

// Takes up the position of the new index `ref` in `slot`: on the first
// record when it controls the order, its key read. Other programs may have
// changed the index since its header was read: this is done under the read
// lock, with the anchors read again when the change count moved on.
void TakePosition(WorkArea& a, IndexAreaState& s, IndexDesc& ref, int slot) {
  if (a.Dbf.RecordCount == 0) {
    ref.atBegin = ref.atEnd = true;
    ref.nullPos = true;
    return;
  }
  SemaphoreHold read(SetReadSemaphoreProc);
  RefreshAnchors();
  if (slot == 1 && !s.naturalOrder) {
    GoToFirstVisible(ref, a);
    AbortIfError();
  }
  IxState().keyOrder = slot;
  std::string key;
  if (!TakeKey(ref, &key, " [SetIndexTo/OpenIndex]")) throw IndexAbort{};
  ref.currentKey = key;
  read.Release();
}

// The open itself; aborting failures carry " [OpenIndex/Set_Index_To]".
void OpenIndex(KeyMakerFn key_maker, const std::string& raw_name, int slot, const OpenOptions& o) {
  WorkArea& a = CurArea();
  IndexAreaState& s = *IxArea();
  const std::string ctx = " [OpenIndex/Set_Index_To]";
  const std::string name = ExpandPath(DefaultExtension(raw_name, "ndx"));
  if (!IndexOpenCheck(name, false, slot)) return;
  if (s.openList[slot])
    AbortIndex(kErrInternal, "Internal error: IND pointer already allocated" + ctx);
  std::unique_ptr<IndexDesc> d = OpenIndexFile(a, name, ctx);
  std::string stored;
  const uint64_t size = ReadAnchorAndSize(*d, &stored, ctx);
  const std::string norm = NormaliseExpr(stored, 0);
  d->exprText = stored;
  if (!key_maker) {
    SetUpExpressionKey(*d, norm, stored, o, ctx);
  } else {
    SetUpKeyMaker(*d, key_maker, norm, o);
  }
  d->charKey = d->Type() == 'C';
  d->cacheWanted = slot == 1 && !o.nocache;
  if (d->cacheWanted) SetNodeCache(*d, kNodeCacheBytes);
  d->currentKey.assign(d->KeyLen(), d->charKey ? ' ' : '\0');
  IndexDesc& ref = *d;
  s.openList[slot] = std::move(d);
  RebuildOrderTable(s);
  s.currentOrderNo = 1;
  IxState().workOrder = slot;
  MendNextFree(a, ref, size, ctx);
  TakePosition(a, s, ref, slot);
}

// Drops the descriptor in open-list position `pos` (the file closed).
void ReleaseOpen(IndexAreaState& s, int pos) {
  if (IndexDesc* d = s.openList[pos].get()) {
    if (d->expr) FreeExpr(d->expr);
  }
  s.openList[pos].reset();
  RebuildOrderTable(s);
}

// Opening one index (Set_Index_To, Set_Index_ToCB, OpenIndexFile, Index_On,
// Reindex); `text` names it in messages.
void OpenOne(KeyMakerFn key_maker, const OpenOptions& o, std::string_view text, int slot) {
  IndexEntryVoid([&] {
    EngineState& e = Eng();
    e.ErrCode = 0;
    if (o.hasExpr) key_maker = nullptr;
    if (!CurrentWorkArea()) {
      SetError(kErrNoDatabaseInUse, "Attempt to open " + std::string(text) +
                                        " index file with no DBF file open. [SetIndexTo(<>," +
                                        std::string(text) + "," + std::to_string(slot) + ")]");
      return;
    }
    IxState().workOrder = slot;
    HandleSemafore(kSemLogin);
    if (e.ErrCode != 0) return;
    IndexAreaState& s = *IxArea();
    if (slot == 1) s.currentOrderNo = 1;
    try {
      OpenIndex(key_maker, o.name, slot, o);
    } catch (const IndexAbort&) {
      // A failed open leaves the slot empty and the file closed.
      const uint16_t code = e.ErrCode;
      const std::string why = e.ErrText;
      if (s.openList[slot] &&
          s.openList[slot]->fileName == ExpandPath(DefaultExtension(o.name, "ndx"))) {
        ReleaseOpen(s, slot);
      }
      if (!HasOpenIndexes()) HandleSemafore(kSemLogout);
      e.ErrCode = code;
      e.ErrText = why;
      IxState().workOrder = 1;
      return;
    }
    if (e.ErrCode != 0) {
      IxState().workOrder = 1;
      return;
    }
    IxState().workOrder = 1;
    StoreCurrentKeys();
  });
}

// Opens one index for SET INDEX TO with errors kept quiet; a failure is set again with the
// command's name. False on failure.
bool OpenForSetIndex(const std::string& name, int slot) {
  {
    ErrorsHidden hidden;
    OpenOptions o;
    o.name = name;
    OpenOne(nullptr, o, name, slot);
  }
  if (Eng().ErrCode == 0) return true;
  const uint16_t code = Eng().ErrCode;
  const std::string why = Eng().ErrText;
  Eng().ErrCode = 0;
  SetError(code, why + " [SetIndexTo]");
  return false;
}

// Closes every order that uses the index opened in the slot (the slot is an opening position).
void CloseSlot(int slot) {
  IndexAreaState* s = IxArea();
  if (!s || !s->openList[slot]) return;
  for (int i = 1; i <= kIndexSlots; ++i) {
    if (s->orderTable[i] == s->openList[slot].get()) CloseIndex(i);
  }
}

}  // namespace

bool HasOpenIndexes() {
  WorkArea* a = CurrentWorkArea();
  if (!a || !a->IndexData) return false;
  auto* s = static_cast<IndexAreaState*>(a->IndexData.get());
  for (int i = 1; i <= kIndexSlots; ++i) {
    if (s->openList[i]) return true;
  }
  return false;
}

std::string IndexPathAt(int slot) {
  IndexDesc* d = IxSlot(slot);
  return d ? d->fileName : std::string();
}

void CloseIndex(int slot) {
  IndexEntryVoid([&] {
    IndexAreaState* s = IxArea();
    if (!s || slot < 1 || slot > kIndexSlots || !s->orderTable[slot]) return;
    IndexDesc* d = s->orderTable[slot];
    int pos = 0;
    for (int i = 1; i <= kIndexSlots; ++i) {
      if (s->openList[i].get() == d) pos = i;
    }
    WorkArea& a = CurArea();
    if (d->anchorModified) {
      if (a.Exclusive || !Eng().SharedMode) {
        WriteAnchorNode(*d, a);
      } else {
        if (uint16_t rc = d->fs->LockRange(d->fh, 0, 1, true)) {
          SetError(rc, "Could not lock index for writing anchor node " + IndexFileName(*d));
          return;
        }
        TakenRange anchor_lock(*d->fs, d->fh, 0, 1);
        WriteAnchorNode(*d, a);
        if (uint16_t rc = anchor_lock.Release()) {
          SetError(rc, "Could not unlock index after writing anchor node " + IndexFileName(*d));
          return;
        }
      }
    }
    const std::string name = d->fileName;
    uint16_t rc = d->fs->Close(d->fh);
    d->fh = os::kNoFile;
    ReleaseOpen(*s, pos);
    if (rc != 0) SetError(rc, "Error closing index file: " + name);
    if (!HasOpenIndexes()) {
      const uint16_t code = Eng().ErrCode;
      const std::string text = Eng().ErrText;
      HandleSemafore(kSemLogout);
      if (code != 0) {
        Eng().ErrCode = code;
        Eng().ErrText = text;
      }
    }
  });
}

void CloseAllIndexes() {
  IndexAreaState* s = IxArea();
  if (!s) return;
  ErrorsHidden hidden;
  FirstError first;
  for (int i = kIndexSlots; i >= 1; --i) {
    if (!s->orderTable[i]) continue;
    CloseIndex(i);
    first.Note();
    if (s->orderTable[i]) {
      // A close that failed still drops the descriptor: the area is going.
      for (int p = 1; p <= kIndexSlots; ++p) {
        if (s->openList[p].get() == s->orderTable[i]) ReleaseOpen(*s, p);
      }
    }
  }
  if (!HasOpenIndexes()) HandleSemafore(kSemLogout);
  first.Note();
  s->naturalOrder = false;
  s->currentOrderNo = 1;
  first.Restore();
}

void Set_Index_To(std::string_view names) {
  if (!CurrentWorkArea()) {
    SetError(kErrNoDatabaseInUse, "Attempt to open " + std::string(names) +
                                      " index file with no DBF file open. [SetIndexTo]");
    return;
  }
  CloseAllIndexes();
  Eng().ErrCode = 0;
  Eng().ErrText.clear();
  int slot = 1;
  std::string_view rest = names;
  for (;;) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
    if (rest.empty()) break;
    const std::string name = TakeFileName(rest, ",");
    if (name.empty()) continue;
    if (slot > kIndexSlots) {
      SetError(kErrInvalidParameter, "Index Order parameter out of range [SetIndexTo]");
      return;
    }
    if (!OpenForSetIndex(name, slot)) return;
    ++slot;
  }
  if (slot > 1) Set_Order_To(1);
}

void Set_Index_ToCB(KeyMakerFn key_maker, std::string_view text, int slot) {
  if (slot < 1 || slot > kIndexSlots) {
    SetError(kErrInvalidParameter, "Index Order parameter out of range [Set_Index_To(<>," +
                                       std::string(text) + "," + std::to_string(slot) + ")]");
    return;
  }
  Eng().ErrCode = 0;
  CloseSlot(slot);
  if (Eng().ErrCode != 0) return;
  if (!RTrim(text).empty()) OpenOne(key_maker, ParseOptions(text), text, slot);
  IxState().workOrder = 1;
}

void OpenIndexFile(std::string_view name, int slot) {
  Eng().ErrCode = 0;
  std::string file = DefaultExtension(std::string(name), "ndx");
  if (!Eng().Fs->Exists(file)) {
    SetError(os::kDosFileNotFound, file + " [SetIndexTo]");
    return;
  }
  if (slot < 1 || slot > kIndexSlots) {
    SetError(kErrInvalidParameter, "Index Order parameter out of range [SetIndexTo]");
    return;
  }
  {
    ErrorsHidden hidden;
    CloseSlot(slot);
  }
  Eng().ErrCode = 0;
  if (OpenForSetIndex(file, slot)) Set_Order_To(1);
}

// An index that misses a key change (a program was killed between a record
// write and its key moves) does not lock the table away: it stays open,
// marked stale, with a notice that names the remedy; CHECK INDEX finds the
// fault and REINDEX repairs it.
void ReportStaleIndex(IndexDesc& d) {
  d.stale = true;
  AddNotice("Index " + IndexFileName(d) + " is stale (" + RTrim(Eng().ErrText) +
            "): run REINDEX to rebuild it");
  Eng().ErrCode = 0;
  Eng().ErrText.clear();
}

bool IndexStale(int slot) {
  IndexAreaState* s = CurrentWorkArea() ? IxArea() : nullptr;
  IndexDesc* d = s && slot >= 1 && slot <= kIndexSlots ? s->orderTable[slot] : nullptr;
  return d && d->stale;
}

void Set_Order_To(int order) {
  IndexEntryVoid([&] {
    EngineState& e = Eng();
    e.ErrCode = 0;
    const std::string tag = " [Set_Order_To(" + std::to_string(order) + ")]";
    if (!CurrentWorkArea())
      AbortIndex(kErrNoDatabaseInUse, "No database open in current work area" + tag);
    WorkArea& a = CurArea();
    if (order < 0 || order > kIndexSlots) {
      AbortIndex(kErrInvalidParameter,
                 "Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + a.Dbf.Path + ")" + tag);
    }
    IndexAreaState& s = *IxArea();
    if (order == 0) {
      s.naturalOrder = true;
      return;
    }
    IndexEngineState& st = IxState();
    const bool found = st.foundFlag;
    SetReadSemaphoreProc(true);
    struct Release {
      ~Release() { SetReadSemaphoreProc(false); }
    } release;
    AbortIfError();
    // The new controlling index may be read before SyncIndex below (to put
    // it at its end): another program's changes since this one last looked
    // are taken up first, or a node it added lies beyond the anchor read.
    RefreshAnchors();
    const bool was_natural = s.naturalOrder;
    s.naturalOrder = false;
    if (!s.orderTable[1]) {
      s.naturalOrder = was_natural;
      AbortIndex(kErrIndexNotOpen, "No primary index active. (DBF=" + a.Dbf.Path + ")" + tag);
    }
    if (a.Dbf.RecordCount > 0 && a.Dbf.RecordNo >= 1 && a.Dbf.RecordNo <= a.Dbf.RecordCount) {
      GotoRecord(a.Dbf.RecordNo);
    }
    if (order != s.currentOrderNo || was_natural) {
      if (!s.openList[order]) {
        s.naturalOrder = was_natural;
        AbortIndex(kErrIndexNotOpen, "Index not open.. (DBF=" + a.Dbf.Path + ")" + tag);
      }
      IndexDesc* old = s.orderTable[1];
      RebuildOrderTable(s);
      std::swap(s.orderTable[1], s.orderTable[order]);
      // The node cache belongs to the controlling index.
      if (old && s.orderTable[1] != old) {
        const size_t bytes = old->cacheSlots * kBlockSize;
        SetNodeCache(*old, 0);
        SetNodeCache(*s.orderTable[1], bytes);
      }
      st.workOrder = st.keyOrder = 1;
      if (old && old->atEnd && a.Dbf.RecordCount > 0) GoToIndexEnd();
    }
    SyncIndex(false);
    if (e.ErrCode == kStaleIndex) ReportStaleIndex(*s.orderTable[1]);
    AbortIfError();
    StoreCurrentKeys();
    st.foundFlag = found;
    s.currentOrderNo = order;
  });
}

int CurrentOrder() {
  if (!CurrentWorkArea()) {
    SetError(kErrNoDatabaseInUse, "No database open in current work area [CurrentOrder]");
    return 0;
  }
  IndexAreaState* s = IxArea();
  if (s->naturalOrder || !HasOpenIndexes()) return 0;
  return s->currentOrderNo;
}

void Index_On(std::string_view expression, std::string_view text) {
  Eng().ErrCode = 0;
  CloseAllIndexes();
  Eng().ErrCode = 0;
  if (IxSlot(1)) {
    SetError(kErrInternal, "Internal error: IND pointer already allocated [Index_On]");
    return;
  }
  if (RTrim(text).empty()) return;
  MakeIndex(expression, text);
  if (Eng().ErrCode != 0) return;
  // The name as built, opened alone: it may hold blanks.
  if (OpenForSetIndex(IndexNameOf(text), 1)) Set_Order_To(1);
}

namespace {

// What building and opening an index again needs: its file and options.
struct SlotSpec {
  std::string name;
  std::string expr;  // the stored key expression (expression indexes)
  bool exprKey = true;
  KeyMakerFn keyMaker = nullptr;
  bool nocache = false, soundex = false, descending = false, unique = false;
};

SlotSpec SpecOf(IndexDesc& d) {
  SlotSpec spec;
  spec.name = d.fileName;
  spec.exprKey = d.exprKey;
  spec.keyMaker = d.keyMaker;
  spec.nocache = !d.cacheWanted;
  spec.soundex = d.soundex;
  spec.descending = d.descending;
  spec.unique = d.Unique();
  if (spec.exprKey) {
    uint8_t area[100];
    size_t done = 0;
    if (uint16_t rc = d.fs->ReadAt(d.fh, kExprOffset, area, sizeof area, &done)) {
      AbortIndex(rc, "Error reading index file:  [Reindex]");
    }
    spec.expr.assign(reinterpret_cast<const char*>(area),
                     strnlen(reinterpret_cast<const char*>(area), done));
  }
  return spec;
}

// Built with the options as they are, never through an option text: the
// name may hold blanks, the expression either quote.
void BuildFrom(const SlotSpec& spec, const std::string* keep_as) {
  if (spec.exprKey) {
    CreateIndex(nullptr, spec.expr, false, false, spec.unique, spec.name, keep_as);
  } else {
    CreateIndex(spec.keyMaker, "", spec.soundex, spec.descending, spec.unique, spec.name, keep_as);
  }
}

// Closes every open index and opens its file again in its slot, with
// `build` building the file anew in between; the current order is kept.
void RenewOpenIndexes(bool build) {
  IndexAreaState& s = *IxArea();
  const int remembered = CurrentOrder();
  if (s.currentOrderNo != 1 || s.naturalOrder) {
    RebuildOrderTable(s);
    s.currentOrderNo = 1;
    s.naturalOrder = false;
  }
  for (int slot = 1; slot <= kIndexSlots; ++slot) {
    IndexDesc* d = s.openList[slot].get();
    if (!d) continue;
    const SlotSpec spec = SpecOf(*d);
    for (int i = 1; i <= kIndexSlots; ++i) {
      if (s.orderTable[i] == d) CloseIndex(i);
    }
    AbortIfError();
    if (build) {
      BuildFrom(spec, nullptr);
      AbortIfError();
    }
    OpenOptions reopen;
    reopen.name = spec.name;
    reopen.nocache = spec.nocache;
    reopen.soundex = spec.soundex;
    reopen.descending = spec.descending;
    reopen.hasExpr = spec.exprKey;
    reopen.expr = spec.expr;
    CloseSlot(slot);
    AbortIfError();
    OpenOne(spec.exprKey ? nullptr : spec.keyMaker, reopen, spec.name, slot);
    IxState().workOrder = 1;
    AbortIfError();
  }
  Set_Order_To(remembered);
}

}  // namespace

void Reindex() {
  IndexEntryVoid([&] {
    if (!CurrentWorkArea())
      AbortIndex(kErrNoDatabaseInUse, "No database open in current work area [Reindex]");
    WorkArea& a = CurArea();
    if (!HasOpenIndexes())
      AbortIndex(kErrIndexNotOpen, "No open indexes with " + a.Dbf.Path + " [Reindex]");
    RenewOpenIndexes(true);
  });
}

bool BuildPackedIndexes(std::vector<FileSwap>* swaps) {
  bool ok = true;
  IndexEntryVoid([&] {
    IndexAreaState* s = IxArea();
    if (!CurrentWorkArea() || !s) return;
    for (int slot = 1; slot <= kIndexSlots && ok; ++slot) {
      IndexDesc* d = s->openList[slot].get();
      if (!d) continue;
      const SlotSpec spec = SpecOf(*d);
      const std::string scratch = ScratchName(spec.name);
      Eng().ErrCode = 0;
      BuildFrom(spec, &scratch);
      if (Eng().ErrCode != 0) {
        ok = false;
        return;
      }
      swaps->push_back({scratch, NameOnDisk(spec.name)});
    }
  });
  return ok && Eng().ErrCode == 0;
}

void ReopenIndexes() {
  IndexEntryVoid([&] {
    if (CurrentWorkArea() && HasOpenIndexes()) RenewOpenIndexes(false);
  });
}

}  // namespace kelvane
