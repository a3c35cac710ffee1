/*
 * Builds the packed copy of a table in one pass over blocks of records. Walk counts the records to
 * keep and starts the scratch file when it meets the first deleted one; from there each kept
 * record goes through Emit into a buffer that FlushOut writes at scratch_end_. After Walk,
 * FinishInPlace cuts the table itself when nothing moved, or WriteCopy completes the copy and
 * FlushCopy makes it durable. Adopt and LeaveCopy both clear scratch_, because the destructor
 * deletes a scratch file still held there.
 */
#include "engine/table/pack_copy.h"

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/pack_commit.h"
#include "engine/table/table_io.h"

namespace kelvane {
namespace {

// Header bytes 0..7 of `hd` for `count` records and today's date.
void StampHeader(const TableDesc& d, std::array<uint8_t, 32>& hd, int32_t count) {
  const CivilDate today = Eng().Fs->Today();
  // The year is one byte counted from 1900, so 2024 is stored as 124.
  const uint8_t year = static_cast<uint8_t>(today.year - 1900);
  if (d.Dbase2) {
    hd[dbf::kD2YearOffset] = year;
    hd[dbf::kD2MonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kD2DayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put16(&hd[dbf::kD2CountOffset], static_cast<uint16_t>(count));
  } else {
    hd[dbf::kYearOffset] = year;
    hd[dbf::kMonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kDayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put32(&hd[dbf::kCountOffset], static_cast<uint32_t>(count));
  }
}

}  // namespace

bool PackCopy::Walk(int32_t count) {
  const size_t rl = d_.RecLen;
  // A record longer than 1 MiB still gets a block of one; with 100-byte records a block holds
  // 10485.
  block_records_ = std::max<size_t>(1, kBlockBytes / rl);
  if (!GuardAllocation("[Pack]", [&] { in_.resize(block_records_ * rl); })) return false;
  for (int32_t r = 1; r <= count;) {
    const size_t want = std::min<size_t>(block_records_, size_t(count - r + 1));
    size_t done = 0;
    if (uint16_t rc =
            fs_.ReadAt(d_.FileHandle, RecordOffset(d_, r), in_.data(), want * rl, &done)) {
      return ReadFailed(rc);
    }
    if (done < want * rl) return ReadFailed(kErrUnexpectedEof);
    for (size_t i = 0; i < want; ++i, ++r) {
      const uint8_t* rec = &in_[i * rl];
      if (remove_deleted_ && rec[0] == dbf::kDeletedMark) {
        // With records 4 and 7 of 10 deleted, record 4 starts the copy by taking over records 1 to
        // 3 in bulk, record 7 is merely skipped, and kept_ ends at 8.
        if (scratch_ == os::kNoFile && !StartScratch(r)) return false;
      } else {
        ++kept_;
        if (scratch_ != os::kNoFile && !Emit(rec)) return false;
      }
    }
  }
  return true;
}

// Creates the scratch file and copies into it the header and the records
// before the first deleted one, which keep their places.
bool PackCopy::StartScratch(int32_t first_deleted) {
  scratch_path_ = PackedTableName(d_.Path);
  if (uint16_t rc = fs_.Create(scratch_path_, &scratch_)) {
    // Reset so that Moved and the destructor don't take a failed create for a file to close and
    // remove.
    scratch_ = os::kNoFile;
    return PackFailed(rc);
  }
  if (!GuardAllocation("[Pack]", [&] { out_.resize(block_records_ * d_.RecLen); })) return false;
  const uint64_t prefix = RecordOffset(d_, first_deleted);
  std::vector<uint8_t>& buf = out_;
  for (uint64_t at = 0; at < prefix;) {
    const size_t n = size_t(std::min<uint64_t>(buf.size(), prefix - at));
    size_t done = 0;
    if (uint16_t rc = fs_.ReadAt(d_.FileHandle, at, buf.data(), n, &done)) return ReadFailed(rc);
    if (done < n) return ReadFailed(kErrUnexpectedEof);
    if (uint16_t rc = Eng().Fs->WriteAt(scratch_, at, buf.data(), n)) return WriteFailed(rc);
    at += n;
  }
  scratch_end_ = prefix;
  out_used_ = 0;
  return true;
}

bool PackCopy::Emit(const uint8_t* rec) {
  std::copy(rec, rec + d_.RecLen, out_.begin() + std::ptrdiff_t(out_used_));
  out_used_ += d_.RecLen;
  // Flushes as soon as another record would not fit, so the next call always finds room.
  return out_used_ + d_.RecLen <= out_.size() || FlushOut();
}

bool PackCopy::FlushOut() {
  if (out_used_ == 0) return true;
  if (uint16_t rc = Eng().Fs->WriteAt(scratch_, scratch_end_, out_.data(), out_used_))
    return WriteFailed(rc);
  scratch_end_ += out_used_;
  out_used_ = 0;
  return true;
}

bool PackCopy::FinishInPlace() {
  // Valid only when no record was dropped: kept_ is then also the number of the last record in the
  // file.
  const uint64_t end = RecordOffset(d_, kept_ + 1);
  const uint8_t mark = dbf::kEndOfFileMark;
  d_.FileState = kFileAppended;
  uint16_t rc = fs_.Truncate(d_.FileHandle, end);
  if (rc == 0) rc = fs_.WriteAt(d_.FileHandle, end, &mark, 1);
  if (rc != 0) return PackFailed(rc);
  d_.RecordCount = kept_;
  return CommitDbf(d_);
}

bool PackCopy::WriteCopy() {
  if (scratch_ == os::kNoFile && !StartScratch(kept_ + 1)) return false;
  if (!FlushOut()) return false;
  const uint64_t end = RecordOffset(d_, kept_ + 1);
  const uint8_t mark = dbf::kEndOfFileMark;
  if (uint16_t rc = fs_.WriteAt(scratch_, end, &mark, 1)) return WriteFailed(rc);
  // Stamped on a separate header, so the descriptor goes on describing the old table until Adopt;
  // the header bytes past the stamped ones came over with the prefix in StartScratch.
  header_ = d_.Header;
  StampHeader(d_, header_, kept_);
  if (uint16_t rc = fs_.WriteAt(scratch_, 0, header_.data(), dbf::kUpdateBytes))
    return WriteFailed(rc);
  return true;
}

bool PackCopy::FlushCopy() {
  if (uint16_t rc = fs_.Flush(scratch_)) {
    SetError(rc, "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
}

void PackCopy::Adopt() {
  // The copy's descriptor was opened exclusively when it was created.
  fs_.Close(d_.FileHandle);
  d_.FileHandle = scratch_;
  scratch_ = os::kNoFile;
  d_.Header = header_;
  d_.RecordCount = kept_;
  d_.FileState = kFileUnchanged;
}

void PackCopy::LeaveCopy() {
  fs_.Close(scratch_);
  scratch_ = os::kNoFile;
}

}  // namespace kelvane
