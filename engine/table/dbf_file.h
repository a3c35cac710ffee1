// Opening, creating, committing and closing one dBASE data file (layout in
// dbf_layout.h). These work on a bare table descriptor; work areas and the
// USE command sit on top of them (work_areas.h).
//
// Every operation reports failure through the engine's error scheme
// (errors.h): ErrCode and ErrText are set and false is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/table_desc.h"

namespace kelvane {

// Opens desc.Path (".DBF"/".dbf" added when it has no extension) with the
// sharing mode `mode` (os::kModeShared, kModeExclusive or kModeCompat) and
// reads and checks the header. The record count is taken from the file's
// length (whole records; an unfinished last record is left out with a
// notice), and a table opened exclusively gets its header, end mark and
// length put right. On success the descriptor is complete, the
// file stays open, ErrCode is 0 and the position is record 1 (or 0 with both
// end flags set for an empty table). On failure the file is closed, nothing
// stays allocated and the error names the problem:
//   the seam's code  "Failure to open <path> [USE/OpenDbf]" (32 while another
//                    program holds the file in a conflicting sharing mode)
//   210  short prolog, bad version byte, no fields, header length that does
//        not fit the field count, record length 0, field length 0, field
//        lengths longer than the record (shorter is padding after the last
//        field, which is kept), a file cut inside its header, a short
//        dBASE II header, no dBASE II terminator
//   229  dBASE IV memo flag
//   211  invalid field type ("Field: ..." is replaced by "Error reading ...")
//   217  no memory
// A file that cannot be opened for writing (5, 19) is opened for reading
// only: ReadOnlyCause holds the code, and nothing may be written to it.
bool OpenDbf(TableDesc& desc, uint8_t mode);

// Writes a new, empty table file `name` (extension added when missing; an
// existing file is replaced) with the field definitions `defs`, which are
// normalised in place (names trimmed, cut to 10 and up-cased, types
// up-cased, lengths of D/L/M forced to 8/1/10, decimals 0 except for N and
// F). A table with a memo field gets version 0x83 and an empty memo file
// beside it. The descriptor is a work record and is closed again on return.
// Failure: 220 empty field name / bad field count, 211 bad definition,
// the seam's code or 101 for a failed or short write ("Error writing ...");
// no partial table file is left behind.
bool CreateDbf(TableDesc& desc, std::string_view name, std::vector<FieldEntry>& defs);
bool CreateDbf(std::string_view name, std::vector<FieldEntry>& defs);

// The whole records a file of `file_size` bytes holds after the header.
int32_t WholeRecords(const TableDesc& desc, uint64_t file_size);

// Writes the end-of-file mark after record RecordCount and then header
// bytes 0..7 (today's date and RecordCount): the step that commits an
// append, so that the file on disk is complete after every append. Returns
// the seam's code of the first failing write (nothing is reported).
uint16_t WriteCountAndEndMark(TableDesc& desc);

// Rewrites header bytes 0..7 (today's date and the record count).
// ErrCode := the result (0 on success); HaltOnError when set and ShowErrors.
bool WriteHeader(TableDesc& desc);

// Writes the header back when records were rewritten or appended (and the
// end-of-file mark after an append), then flushes the file; it stays open.
bool CommitDbf(TableDesc& desc);

// Writes the header back when needed, closes the file and releases the
// record buffer and field list. The descriptor is closed even on failure;
// the first failing step's code is reported with
// "File:  <path> [CloseDbf(<path>)]".
bool CloseDbf(TableDesc& desc);

// Makes the file's written data durable. Failure: the seam's code with
// "Unable to flush file [FlushFile]".
bool FlushFile(os::FileHandle file);

// Header stamps take today's date from the seam (Eng().Fs->Today()).
using os::CivilDate;

}  // namespace kelvane
