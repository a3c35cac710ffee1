// Pictures that carry their record: the call, name, QTH, country, category
// and remarks written into the picture's own metadata through exiv2, so a
// picture passed on keeps its station data. Every format that holds XMP
// gets it (JPEG, PNG, TIFF); those that hold IPTC and EXIF get them too.
// Formats without metadata (Windows bitmap, PC Paintbrush, Targa,
// WordPerfect bitmap) are left as they are.
//
// XMP: the properties Call, Name, QTH, Country, Category and Remarks of the
// namespace kXmpNamespace (prefix "kelvane"), and dc:title (the call),
// dc:description (the remarks) and dc:subject (the category) for other
// programs. IPTC: ObjectName (call), Byline (name), City (QTH),
// CountryName, Keywords (category), Caption (remarks), in UTF-8. EXIF:
// ImageDescription "CALL NAME, QTH, COUNTRY: REMARKS" and Artist (call).
// Texts are UTF-8. The work is done on bytes in memory; callers read and
// write the files.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::logbook {

inline constexpr char kXmpNamespace[] = "http://ns.kelvane.org/record/1.0/";

struct CarriedRecord {
  std::string call, name, qth, country, category, remarks;
  // An imported picture: the SHA-256 (hex) of the file it was copied from,
  // by which the import knows it again (Xmp.kelvane.Original).
  std::string original;
  bool Empty() const {
    return call.empty() && name.empty() && qth.empty() && country.empty() && category.empty() &&
           remarks.empty();
  }
};

// Writes `record` into the picture `bytes` (replacing what an earlier write
// left). False, with `bytes` untouched, when the format holds no metadata
// or exiv2 cannot read the picture.
bool EmbedRecord(std::string* bytes, const CarriedRecord& record);

// The record a picture carries (the kelvane XMP properties); false when it
// carries none or cannot be read.
bool ReadCarriedRecord(std::string_view bytes, CarriedRecord* record);

}  // namespace kelvane::logbook
