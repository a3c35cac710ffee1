/*
 * Derives the extension, the file name and the remark of an imported picture from its old name and
 * its time, leaving the check for used names to the caller's `taken`.
 */
#include "logbook/import_names.h"

#include <cstdio>

#include "components/text_util.h"

namespace kelvane::logbook {

std::string PictureExtension(const std::string& file_name) {
  // Only the part after the last dot counts: "a.b.tiff" gives "TIF".
  size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = AsciiLower(file_name.substr(dot + 1));
  if (ext == "jpeg" || ext == "jpe") ext = "jpg";
  if (ext == "tiff") ext = "tif";
  for (const char* known : {"jpg", "bmp", "pcx", "png", "tga", "tif", "wpg"})
    if (ext == known) {
      for (char& c : ext) c = static_cast<char>(c - 'a' + 'A');
      return ext;
    }
  return {};
}

std::string ImportName(const PictureTime& t, const std::string& ext,
                       const std::function<bool(const std::string&)>& taken) {
  char base[16];
  // The remainders hold each part to two digits, so the stem has its 8 characters.
  std::snprintf(base, sizeof base, "%02d%02d%02d%02d", t.month % 100, t.day % 100, t.hour % 100,
                t.minute % 100);
  std::string stem(base, 8);
  if (!taken(stem + "." + ext)) return stem + "." + ext;
  for (int letters = 1; letters <= 2; ++letters) {
    int count = letters == 1 ? 26 : 26 * 26;
    for (int n = 0; n < count; ++n) {
      // Letters replace the end of the stem: when 03051427 is taken, 0305142A to 0305142Z follow,
      // then 030514AA to 030514ZZ. For n = 27 the pair is BB. The two-letter names drop the
      // minute, so pictures of one hour share those 676.
      std::string name = stem.substr(0, 8 - letters);
      if (letters == 2) name += static_cast<char>('A' + n / 26);
      name += static_cast<char>('A' + n % 26);
      if (!taken(name + "." + ext)) return name + "." + ext;
    }
  }
  return {};
}

std::string ReceivedRemark(const PictureTime& t) {
  char text[48];
  std::snprintf(text, sizeof text, "RECEIVED %04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

}  // namespace kelvane::logbook
