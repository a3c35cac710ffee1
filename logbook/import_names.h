// Names for received pictures copied into the picture folder. The log's
// File Name field holds 12 characters, a DOS name: eight for the name and
// three for the extension. The name is the picture's date and time as
// MMDDhhmm (month, day, hour, minute); when that name is taken, its last
// characters give way to a letter sequence (MMDDhhmA ... MMDDhhmZ, then
// MMDDhhAA ... MMDDhhZZ), so pictures of one minute each get their own.
#pragma once

#include <functional>
#include <string>

namespace kelvane::logbook {

struct PictureTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The three-letter upper-case extension a picture is kept under (JPEG and
// JPE become JPG, TIFF becomes TIF); empty for a format the log does not
// keep.
std::string PictureExtension(const std::string& file_name);

// A free name for a picture of `time` with extension `ext`; `taken` tells
// whether a name (any letter case) is in use. Empty when every name of that
// minute is taken.
std::string ImportName(const PictureTime& time, const std::string& ext,
                       const std::function<bool(const std::string&)>& taken);

// The remark of an imported picture: "RECEIVED YYYY-MM-DD HH:MM:SS".
std::string ReceivedRemark(const PictureTime& time);

}  // namespace kelvane::logbook
