/*
 * Moves index blocks between the file and memory and checks what it reads before the tree code
 * uses it. ReadNode gets a block through the node cache or from the file and decodes it; WriteNode
 * encodes a node, writes it through and renews its cached image. Both depend on the anchor header
 * kept in the descriptor, which supplies the entry size, the key length and the next free block
 * that bounds node numbers. NewNode changes that header in memory only, so WriteAnchorNode has to
 * follow before the file agrees. Read and write failures abort the operation, except in FlushFile,
 * which reports its error.
 */
#include "engine/index/node_io.h"

#include <cstring>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/index/semaphore.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane {

using namespace ndx;

IndexDesc::~IndexDesc() {
  if (fs && fh != os::kNoFile) fs->Close(fh);
}

std::string IndexFileName(const IndexDesc& d) {
  return d.fileName;
}

// Returns an empty text for a usable header. The order matters: the entry size is proved to be
// above 0 before it divides kNodeSpace. A key length of 10 with an entry size of 20 allows at most
// 504 / 20 = 25 keys.
std::string AnchorFault(const uint8_t* h) {
  const int key_len = Get16(h + kKeyLenOffset);
  const int entry_size = Get16(h + kEntrySizeOffset);
  const int max_keys = Get16(h + kMaxKeysOffset);
  if (key_len < 1 || key_len > kMaxKeyLen) return "key length outside 1..100";
  if (entry_size < kKeyOffset + key_len || entry_size > kNodeSpace) {
    return "entry size does not fit the key length";
  }
  if (max_keys < 1 || max_keys > kNodeSpace / entry_size) {
    return "maximum keys per node outside 1.." + std::to_string(kNodeSpace / entry_size);
  }
  const uint32_t root = Get32(h + kRootOffset);
  const uint32_t next = Get32(h + kNextFreeOffset);
  // Block 0 is the anchor and block 1 the first possible node, so the next free block is at least
  // 2.
  if (next < 2) return "next free block below 2";
  if (root < 1 || root >= next) return "root node outside the file";
  return {};
}

std::string KeyTypeFault(char key_type, int key_len) {
  if (key_type != 'C' && key_type != 'D' && key_type != 'N' && key_type != 'F')
    return "unknown key type";
  if (key_type != 'C' && key_len != 8) return "key length of a D, N or F key is not 8";
  return {};
}

void ReadAnchor(IndexDesc& d) {
  uint8_t buf[kHeaderSize];
  size_t done = 0;
  uint16_t rc = d.fs->ReadAt(d.fh, 0, buf, kHeaderSize, &done);
  if (rc != 0) AbortIndex(rc, "Error reading index file:  " + IndexFileName(d) + " [ReadAnchor]");
  if (done != kHeaderSize || !AnchorFault(buf).empty()) {
    AbortIndex(kErrCorruptIndex,
               "Error reading index file:  " + IndexFileName(d) + " [ReadAnchor]");
  }
  // Copied only after the checks, so a failed read leaves the descriptor's header as it was.
  std::memcpy(d.header, buf, kHeaderSize);
}

void BuildAnchorBlock(const IndexDesc& d, int32_t record_count, const std::string& table_path,
                      uint8_t* b) {
  std::memset(b, 0, kBlockSize);
  std::memcpy(b, d.header, kHeaderSize);
  // At most 100 of the 101 bytes are filled, so the zeroed block always supplies the terminator.
  const size_t n = std::min<size_t>(d.exprText.size(), kExprArea - 1);
  std::memcpy(b + kExprOffset, d.exprText.data(), n);
  const uint32_t count = static_cast<uint32_t>(record_count);
  Put32(b + kCountComplementOffset, ~count);
  Put32(b + kRecordCountOffset, count);
  std::string name = FileNameOnly(table_path);
  // Trailing blanks of the name part are not kept.
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // A name such as "CUST  .DBF" is stored as CUST.DBF.
  name = dot == std::string::npos ? base : base + name.substr(dot);
  std::memcpy(b + kTableNameOffset, name.data(), std::min<size_t>(name.size(), kTableNameArea - 1));
}

void WriteAnchorNode(IndexDesc& d, const WorkArea& area) {
  uint8_t block[kBlockSize];
  BuildAnchorBlock(d, area.Dbf.RecordCount, area.Dbf.Path, block);
  if (uint16_t rc = d.fs->WriteAt(d.fh, 0, block, kBlockSize))
    AbortIndex(rc, "Error writing index file:  " + IndexFileName(d) + " [WriteAnchorNode]");
  // Cleared only after the write succeeded; a failure leaves the anchor marked as modified.
  d.anchorModified = false;
}

namespace {
[[noreturn]] void Corrupt(const IndexDesc& d, uint32_t node, const char* what) {
  AbortIndex(kErrCorruptIndex, "Error reading index file: " + IndexFileName(d) + " node " +
                                   std::to_string(node) + ": " + what + " [SeekAndRead]");
}
}  // namespace

void SetNodeCache(IndexDesc& d, size_t bytes) {
  size_t slots = 0;
  // Any size above 0 gives 4 to 127 slots: 1 byte gives 4, 16384 bytes give 32, and 100000 bytes
  // would give 195 and are held to 127.
  if (bytes > 0) slots = std::min<size_t>(std::max<size_t>(bytes / kBlockSize, 4), 127);
  d.cache.clear();
  d.cache.shrink_to_fit();
  d.cacheSlots = slots;
  if (slots) d.cache.reserve(slots);
}

namespace {
// Whether the cache of `d` may be used now (see IndexDesc::cache); images
// of an earlier hold of the lock are dropped first.
bool CacheUsable(IndexDesc& d) {
  if (d.cacheSlots == 0) return false;
  // With exclusive or unshared use, no lock is needed to rely on the images.
  if (IsExclusive() || !Eng().SharedMode) return true;
  uint64_t hold = 0;
  if (!SemaphoreHeld(Eng().CurrentArea, &hold)) return false;
  // A different hold number means the lock was given up in between, when others could have changed
  // the file.
  if (hold != d.cacheHold) {
    d.cache.clear();
    d.cacheHold = hold;
  }
  return true;
}

// The first entry's child number decides, as in ReadNode, so a zeroed block counts as a leaf.
bool LeafImage(const uint8_t* b) {
  return Get32(b + kEntriesOffset + kChildOffset) == 0;
}

// The slot a node read from the file takes: a free one while there is one;
// otherwise the last, except that an inner node takes the slot of the last
// leaf, so that a seek's leaf never pushes out the upper levels every later
// seek passes through.
IndexDesc::CachedNode& SlotFor(IndexDesc& d, const uint8_t* bytes) {
  if (d.cache.size() < d.cacheSlots) return d.cache.emplace_back();
  if (!LeafImage(bytes)) {
    for (size_t i = d.cache.size(); i-- > 0;) {
      if (LeafImage(d.cache[i].bytes)) return d.cache[i];
    }
  }
  // Reached by a leaf, or by an inner node when no leaf is cached.
  return d.cache.back();
}

// The 512 bytes of `node`, from the cache or read into `local`.
const uint8_t* NodeBytes(IndexDesc& d, uint32_t node, uint8_t* local) {
  const bool cached = CacheUsable(d);
  if (cached) {
    for (size_t i = 0; i < d.cache.size(); ++i) {
      if (d.cache[i].node != node) continue;
      if (i == 0) return d.cache[0].bytes;
      // A hit moves one place forward, so nodes in frequent use drift away from the last slot,
      // where replacement happens. The returned pointer leads into the cache and holds only until
      // the cache next changes; ReadNode decodes it at once.
      std::swap(d.cache[i], d.cache[i - 1]);
      return d.cache[i - 1].bytes;
    }
  }
  size_t done = 0;
  uint16_t rc = d.fs->ReadAt(d.fh, uint64_t(node) * kBlockSize, local, kBlockSize, &done);
  if (rc != 0) AbortIndex(rc, "Error reading index file: " + IndexFileName(d) + " [SeekAndRead]");
  if (done != kBlockSize) {
    AbortIndex(kErrCorruptIndex, "Error reading index file: " + IndexFileName(d) + " node " +
                                     std::to_string(node) + ": file cut short [SeekAndRead]");
  }
  if (cached) {
    IndexDesc::CachedNode& slot = SlotFor(d, local);
    slot.node = node;
    std::memcpy(slot.bytes, local, kBlockSize);
  }
  return local;
}
}  // namespace

Node ReadNode(IndexDesc& d, uint32_t node) {
  if (node == 0) {
    AbortIndex(kErrInternal, "Invalid Node Number (0) in DBF Area " +
                                 std::to_string(Eng().CurrentArea) + ", Order " +
                                 std::to_string(IxState().workOrder) + " " + IndexFileName(d) +
                                 " [GetNode]");
  }
  if (node >= d.NextFree()) Corrupt(d, node, "node beyond the next free block");
  uint8_t local[kBlockSize];
  const uint8_t* b = NodeBytes(d, node, local);
  const int count = Get16(b + kCountOffset);
  const int es = d.EntrySize();
  const int kl = d.KeyLen();
  // This bound keeps the decoding loop inside the block, since the maximum number of keys times
  // the entry size is at most 504.
  if (count > d.MaxKeys()) Corrupt(d, node, "more keys than a node holds");
  Node n;
  // Taking a spare node reuses the memory of its entries and keys. Its old contents come along,
  // which is why rightmost is cleared below even though a leaf never sets it.
  if (!d.spareNodes.empty()) {
    n = std::move(d.spareNodes.back());
    d.spareNodes.pop_back();
  }
  n.number = node;
  n.rightmost = 0;
  const uint8_t* e0 = b + kEntriesOffset;
  n.leaf = Get32(e0 + kChildOffset) == 0;
  n.entries.resize(count);
  const uint32_t limit = d.NextFree();
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = e0 + i * es;
    NodeEntry& x = n.entries[i];
    x.child = Get32(e + kChildOffset);
    x.recno = Get32(e + kRecnoOffset);
    x.key.assign(reinterpret_cast<const char*>(e + kKeyOffset), kl);
    if (!n.leaf && (x.child == 0 || x.child >= limit))
      Corrupt(d, node, "child number outside the file");
  }
  if (!n.leaf) {
    // An inner node has one child more than it has keys, stored after the last entry. With 504
    // bytes of entries it takes bytes 508 to 511, the last of the block.
    n.rightmost = Get32(e0 + count * es + kChildOffset);
    if (n.rightmost == 0 || n.rightmost >= limit) Corrupt(d, node, "child number outside the file");
    for (auto& x : n.entries) x.recno = 0;
  }
  return n;
}

void DropPath(IndexDesc& d, size_t level) {
  while (d.path.size() > level) {
    if (d.spareNodes.size() < size_t{kMaxTreeDepth})
      d.spareNodes.push_back(std::move(d.path.back().node));
    d.path.pop_back();
  }
}

// The node must not hold more than MaxKeys entries, as the block has no room for them. A key
// shorter than the key length is filled up with 0 bytes.
void EncodeNode(const IndexDesc& d, const Node& n, uint8_t* b) {
  std::memset(b, 0, kBlockSize);
  const int es = d.EntrySize();
  const int kl = d.KeyLen();
  Put16(b + kCountOffset, static_cast<uint16_t>(n.entries.size()));
  uint8_t* e0 = b + kEntriesOffset;
  for (size_t i = 0; i < n.entries.size(); ++i) {
    uint8_t* e = e0 + i * es;
    const NodeEntry& x = n.entries[i];
    Put32(e + kChildOffset, n.leaf ? 0 : x.child);
    Put32(e + kRecnoOffset, n.leaf ? x.recno : 0);
    std::memcpy(e + kKeyOffset, x.key.data(), std::min<size_t>(x.key.size(), kl));
  }
  if (!n.leaf) Put32(e0 + n.entries.size() * es + kChildOffset, n.rightmost);
}

void WriteNode(IndexDesc& d, const Node& n) {
  uint8_t b[kBlockSize];
  EncodeNode(d, n, b);
  // Dropped before the write, so that a failed write cannot leave an image that differs from the
  // file. Number 0 marks a free slot, because ReadNode never looks for node 0.
  for (IndexDesc::CachedNode& c : d.cache) {
    if (c.node == n.number) c.node = 0;  // dropped until written
  }
  if (uint16_t rc = d.fs->WriteAt(d.fh, uint64_t(n.number) * kBlockSize, b, kBlockSize))
    AbortIndex(rc, "Error writing index file: " + IndexFileName(d) + " [SeekAndWrite]");
  if (!CacheUsable(d)) return;
  // The image goes into a dropped slot; if there is none, the node stays uncached until it is
  // read.
  for (IndexDesc::CachedNode& c : d.cache) {
    if (c.node == 0) {
      c.node = n.number;
      std::memcpy(c.bytes, b, kBlockSize);
      break;
    }
  }
}

// Extends the file first and raises the next free block on disk afterwards, so a disk without room
// fails while the header is still untouched. The descriptor keeps its own value: with next free 7
// and a count of 2, blocks 7 and 8 are zeroed and the disk says 9, while NewNode still hands out 7
// and then 8.
void ReserveBlocks(IndexDesc& d, uint32_t count) {
  const std::vector<uint8_t> zeros(size_t(count) * kBlockSize, 0);
  const uint16_t rc =
      d.fs->WriteAt(d.fh, uint64_t(d.NextFree()) * kBlockSize, zeros.data(), zeros.size());
  if (rc != 0) AbortIndex(rc, "Error writing index file: " + IndexFileName(d) + " [SeekAndWrite]");
  uint8_t header[kHeaderSize];
  std::memcpy(header, d.header, sizeof header);
  Put32(header + kNextFreeOffset, d.NextFree() + count);
  if (uint16_t hrc = d.fs->WriteAt(d.fh, 0, header, sizeof header))
    AbortIndex(hrc, "Error writing index file: " + IndexFileName(d) + " [WriteAnchorNode]");
}

// Only assigns the number; the caller must still write the node and the anchor.
Node NewNode(IndexDesc& d, bool leaf) {
  Node n;
  n.number = d.NextFree();
  n.leaf = leaf;
  d.SetNextFree(n.number + 1);
  d.anchorModified = true;
  return n;
}

bool FlushFile(IndexDesc& d) {
  uint16_t rc = d.fs->Flush(d.fh);
  if (rc != 0) {
    SetError(rc, "Unable to flush file  [ZUZUR.FlushFile]");
    return false;
  }
  return true;
}

bool RefreshAnchors() {
  const int area = Eng().CurrentArea;
  if (!HasSemaphoreRec(area) || !TakeSemaphoreChange(area)) return false;
  IndexAreaState* st = IxArea();
  if (!st) return false;
  for (int i = 1; i <= kIndexSlots; ++i) {
    // Rereading replaces the whole header in memory, so root or next free changes not yet written
    // would be lost.
    if (IndexDesc* d = st->orderTable[i]) ReadAnchor(*d);
  }
  return true;
}

}  // namespace kelvane
