/*
 * Writes a record into the metadata of a picture held in memory and reads it back, through exiv2.
 * EmbedRecord opens the bytes, replaces the XMP fields and, where the format has them, the IPTC
 * and EXIF ones, then copies the rewritten image out. ReadCarriedRecord looks only at the XMP
 * properties in kProperties, the table both directions share. Both go through Open, which sets
 * exiv2 up first, and both turn an exiv2 exception into false.
 */
#include "logbook/picture_metadata.h"

#include <mutex>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace kelvane::logbook {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using ImagePtr = Exiv2::Image::AutoPtr;
#pragma GCC diagnostic pop

void StartExiv2() {
  static std::once_flag once;
  // The namespace must be registered before an XmpKey with the prefix "kelvane" is built, or exiv2
  // throws. call_once also keeps threads that arrive together from running the setup twice.
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs(kXmpNamespace, "kelvane");
  });
}

ImagePtr Open(std::string_view bytes) {
  StartExiv2();
  ImagePtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                             static_cast<long>(bytes.size()));
  // Loads what the picture already holds, so a later writeMetadata() keeps the tags this code does
  // not touch.
  image->readMetadata();
  return image;
}

const struct {
  const char* xmp;
  // Points to the member that belongs to the key, so one loop can write or read each field as
  // r.*p.value.
  std::string CarriedRecord::*value;
} kProperties[] = {{"Xmp.kelvane.Call", &CarriedRecord::call},
                   {"Xmp.kelvane.Name", &CarriedRecord::name},
                   {"Xmp.kelvane.QTH", &CarriedRecord::qth},
                   {"Xmp.kelvane.Country", &CarriedRecord::country},
                   {"Xmp.kelvane.Category", &CarriedRecord::category},
                   {"Xmp.kelvane.Remarks", &CarriedRecord::remarks},
                   {"Xmp.kelvane.Original", &CarriedRecord::original}};

// Sets `key` to `text`, or removes it for an empty text.
template <class Key, class Data>
void Put(Data& data, const char* key, const std::string& text) {
  auto it = data.findKey(Key(key));
  if (it != data.end()) data.erase(it);
  if (!text.empty()) data[key] = text;
}

void PutXmp(Exiv2::XmpData& xmp, const CarriedRecord& r) {
  for (const auto& p : kProperties) Put<Exiv2::XmpKey>(xmp, p.xmp, r.*p.value);
  // add() below appends without looking for an existing entry, so an old subject left here would
  // stand beside the new one.
  for (const char* dc : {"Xmp.dc.title", "Xmp.dc.description", "Xmp.dc.subject"}) {
    auto it = xmp.findKey(Exiv2::XmpKey(dc));
    if (it != xmp.end()) xmp.erase(it);
  }
  if (!r.call.empty()) xmp["Xmp.dc.title"] = "lang=x-default " + r.call;
  if (!r.remarks.empty()) xmp["Xmp.dc.description"] = "lang=x-default " + r.remarks;
  if (!r.category.empty()) {
    Exiv2::Value::AutoPtr bag = Exiv2::Value::create(Exiv2::xmpBag);
    // read() on a bag appends its text as one item, so a category with spaces stays one keyword.
    bag->read(r.category);
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), bag.get());
  }
}

void PutIptc(Exiv2::IptcData& iptc, const CarriedRecord& r) {
  iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";  // UTF-8
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.ObjectName", r.call);
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.Byline", r.name);
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.City", r.qth);
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.CountryName", r.country);
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.Keywords", r.category);
  Put<Exiv2::IptcKey>(iptc, "Iptc.Application2.Caption", r.remarks);
}

void PutExif(Exiv2::ExifData& exif, const CarriedRecord& r) {
  std::string description = r.call;
  if (!r.name.empty()) description += " " + r.name;
  std::string place = r.qth;
  // The comma goes in only between two parts: call W1AW with country USA alone gives the place
  // "USA" and the description "W1AW, USA".
  if (!r.country.empty()) place += (place.empty() ? "" : ", ") + r.country;
  if (!place.empty()) description += ", " + place;
  if (!r.remarks.empty()) description += ": " + r.remarks;
  Put<Exiv2::ExifKey>(exif, "Exif.Image.ImageDescription", description);
  Put<Exiv2::ExifKey>(exif, "Exif.Image.Artist", r.call);
}

}  // namespace

bool EmbedRecord(std::string* bytes, const CarriedRecord& record) {
  try {
    ImagePtr image = Open(*bytes);
    if (!image->supportsMetadata(Exiv2::mdXmp)) return false;
    PutXmp(image->xmpData(), record);
    if (image->supportsMetadata(Exiv2::mdIptc)) PutIptc(image->iptcData(), record);
    if (image->supportsMetadata(Exiv2::mdExif)) PutExif(image->exifData(), record);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0) return false;
    // The picture is read into a separate string and assigned after the length check, so a failure
    // up to there leaves *bytes as it was.
    std::string out(io.size(), '\0');
    io.seek(0, Exiv2::BasicIo::beg);
    long read = io.read(reinterpret_cast<Exiv2::byte*>(out.data()), static_cast<long>(out.size()));
    io.close();
    if (read != static_cast<long>(out.size())) return false;
    *bytes = std::move(out);
    return true;
  } catch (const Exiv2::AnyError&) {
    return false;
  }
}

bool ReadCarriedRecord(std::string_view bytes, CarriedRecord* record) {
  try {
    ImagePtr image = Open(bytes);
    const Exiv2::XmpData& xmp = image->xmpData();
    CarriedRecord r;
    for (const auto& p : kProperties) {
      auto it = xmp.findKey(Exiv2::XmpKey(p.xmp));
      if (it != xmp.end()) r.*p.value = it->toString();
    }
    // Empty() does not count original, so a picture with that property alone gives false, and
    // *record is not changed.
    if (r.Empty()) return false;
    *record = r;
    return true;
  } catch (const Exiv2::AnyError&) {
    return false;
  }
}

}  // namespace kelvane::logbook
