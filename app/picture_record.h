// A picture and its record added as one step (paste and add, import):
//
//   1. the picture's bytes are written under the scratch name "<file>.part";
//   2. the record is appended under the append lock;
//   3. the scratch file is renamed to the picture's name.
//
// A failure at any step undoes the steps before it: a picture not written
// leaves no file and no record; a refused lock or a failed append removes the
// scratch file; a failed rename removes the new record again (marked deleted
// and packed) and the scratch file. So the log never holds a record whose
// picture is missing, and the picture folder never keeps a picture no
// record names. Every file step goes through the engine's OS seam.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvane {
class TTzDbf;
}

namespace kelvane::app {

enum class PictureRecordResult {
  kAdded,       // the record is the current one, the picture under its name
  kNotWritten,  // the picture could not be written
  kLogInUse,    // another copy holds the append lock
  kNotPosted,   // the append failed (an engine error, shown unless quiet)
  kNotRenamed,  // the picture could not take its name; the record is gone
};

// `fill` sets the fields of the record image (called before the append).
// An engine error of the lock or the append is shown afterwards as always
// (which ends the program), once the scratch file is gone.
PictureRecordResult AddPictureWithRecord(TTzDbf& log, const std::string& picture_path,
                                         std::string_view bytes, const std::function<void()>& fill);

}  // namespace kelvane::app
