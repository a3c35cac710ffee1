/*
 * Turns the raw bytes of a record into the typed image callers work on, and back again.
 * RecordToImage decodes RecBuf field by field and then keeps a copy of both forms as the area's
 * base. ImageToRecord compares each slot with that base, copies the old bytes where nothing
 * changed and encodes the slot where something did. ClearRecord drops the base, so a blank image
 * is encoded in full. Date slots hold text, so their conversion depends on the DateFormat and
 * CenturyOn in force at that moment.
 */
#include "engine/table/record_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "engine/table/dbf_layout.h"

namespace kelvane {
namespace {

constexpr size_t kRealSize = 6;
constexpr size_t kIntSize = 4;
constexpr size_t kStoredDate = 8;

int32_t LoadInt(const uint8_t* p) {
  return static_cast<int32_t>(dbf::Get32(p));
}
void StoreInt(uint8_t* p, int32_t v) {
  dbf::Put32(p, static_cast<uint32_t>(v));
}

// x with `decimals` decimals right-aligned in the `len` bytes of a field;
// the field full of "*" when the text is longer.
void StoreNumber(uint8_t* field, size_t len, double x, int decimals) {
  char text[kMaxTextLength + 1];
  size_t n = NumberToText(x, static_cast<int>(len), decimals, text, sizeof text);
  // Digits are never cut off: 12345 for a field of 4 makes 5 characters, so the field becomes
  // "****".
  if (n > len) {
    std::memset(field, '*', len);
    return;
  }
  std::memcpy(field, text, n);
}

char DateSeparator(int format) {
  if (format == 0 || format == 2) return '/';
  if (format == 3) return '-';
  // Format 1, which DateText writes year first, gets the dot, as does any number other than 0, 2
  // and 3.
  return '.';
}

int YearLength() {
  return Eng().CenturyOn ? 4 : 2;
}

// The date text of a stored date (8 characters, blanks for none).
std::string DateText(std::string_view stored) {
  const int format = Eng().DateFormat;
  const char sep = DateSeparator(format);
  // These cuts need all 8 characters, which FieldToImage ensures by padding. With CenturyOn off,
  // "19991231" gives "12/31/99" in format 0 and "99.12.31" in format 1.
  std::string_view year = Eng().CenturyOn ? stored.substr(0, 4) : stored.substr(2, 2);
  std::string_view month = stored.substr(4, 2), day = stored.substr(6, 2);
  std::string t;
  auto part = [&](std::string_view a, std::string_view b, std::string_view c) {
    t.append(a);
    t += sep;
    t.append(b);
    t += sep;
    t.append(c);
  };
  if (format == 0)
    part(month, day, year);
  else if (format == 1)
    part(year, month, day);
  else
    part(day, month, year);
  return t;
}

bool IsBlankDateText(std::string_view t) {
  // Both year widths and all three separators are listed, so a blank date made under other
  // settings is still recognised. The match is exact: "12/  /  " is not blank.
  static constexpr std::string_view kBlank[] = {"",           "        ",   "          ",
                                                "  /  /  ",   "  /  /    ", "  -  -  ",
                                                "  -  -    ", "  .  .  ",   "  .  .    "};
  for (std::string_view b : kBlank) {
    if (t == b) return true;
  }
  return false;
}

// The 8 stored characters of a date text (blanks for none).
std::string StoredDate(std::string_view t) {
  const std::string blank(kStoredDate, ' ');
  if (IsBlankDateText(t)) return blank;
  const size_t yl = static_cast<size_t>(YearLength());
  // A text shorter than the format's full width has no date at the
  // positions of its parts: stored as no date.
  if (t.size() < 6 + yl) return blank;
  std::string_view year, month, day;
  switch (Eng().DateFormat) {
    case 0:
      // The parts are taken by position alone; the separators are skipped without being checked.
      year = t.substr(6, yl), month = t.substr(0, 2), day = t.substr(3, 2);
      break;
    case 1:
      year = t.substr(0, yl), month = t.substr(yl + 1, 2), day = t.substr(yl + 4, 2);
      break;
    default:
      year = t.substr(6, yl), month = t.substr(3, 2), day = t.substr(0, 2);
      break;
  }
  std::string result = std::string(year) + std::string(month) + std::string(day);
  // Six characters mean a two-digit year. With a CenturyBase of 1900, "991231" becomes "19991231".
  // The text does not carry the century, so a date from another one keeps it only while its slot
  // counts as unchanged.
  if (result.size() == 6) result = std::to_string(Eng().CenturyBase).substr(0, 2) + result;
  return result.substr(0, kStoredDate);
}

}  // namespace

std::string BlankDateText() {
  const char sep = DateSeparator(Eng().DateFormat);
  // The separators stand at positions 2 and 5 in every format, even the year-first one;
  // IsBlankDateText knows this form for both year lengths.
  std::string t = "  ";
  t += sep;
  t += "  ";
  t += sep;
  t += std::string(static_cast<size_t>(YearLength()), ' ');
  return t;
}

size_t ImageFieldSize(const FieldEntry& f) {
  switch (f.Type) {
    case 'C':
      return size_t{f.Len} + 1;
    case 'D':
      // The length byte and two separators come on top of Len, so a field of 8 has room for a
      // four-digit year.
      return size_t{f.Len} + 3;
    case 'N':
    case 'F':
      return f.Dec > 0 ? kRealSize : kIntSize;
    case 'M':
      return kIntSize;
    case 'L':
      return 1;
  }
  // An unknown type has no slot. SlotUnchanged then compares zero bytes, which always match, so
  // the field's stored bytes are kept as long as a base exists and the field is untouched.
  return 0;
}

size_t RecordImageSize(const TableDesc& desc) {
  size_t size = 1;
  for (const FieldEntry& f : desc.Fields) size += ImageFieldSize(f);
  return size;
}

size_t RecordImageSize(const WorkArea& area) {
  return RecordImageSize(area.Dbf);
}

size_t ImageFieldOffset(const TableDesc& desc, int k) {
  size_t pos = 1;
  // After a C field of 10 and an N field with decimals, field 3 starts at 1 + 11 + 6 = 18. A k
  // past the last field gives the end of the image, and one below 1 gives position 1.
  for (int i = 1; i < k && i <= static_cast<int>(desc.Fields.size()); ++i) {
    pos += ImageFieldSize(desc.Fields[i - 1]);
  }
  return pos;
}

namespace {

// The image slot of one field from its stored bytes.
void FieldToImage(const FieldEntry& f, const uint8_t* src, uint8_t* dst) {
  std::string_view text(reinterpret_cast<const char*>(src), f.Len);
  switch (f.Type) {
    case 'C':
      // The length counts trailing blanks too. A caller may set a shorter one; ImageToRecord fills
      // the rest with blanks.
      dst[0] = f.Len;
      std::memcpy(dst + 1, src, f.Len);
      break;
    case 'D': {
      std::string stored(text.substr(0, kStoredDate));
      stored.resize(kStoredDate, ' ');
      std::string t = DateText(stored).substr(0, size_t{f.Len} + 2);
      dst[0] = static_cast<uint8_t>(t.size());
      // With CenturyOn off, the text takes 8 of the 10 places of a field of 8; the fill keeps
      // characters of an earlier record out of the other two.
      std::memset(dst + 1, ' ', size_t{f.Len} + 2);
      std::memcpy(dst + 1, t.data(), t.size());
      break;
    }
    case 'N':
    case 'F':
      // This must stay the same test as in ImageFieldSize, or a 6-byte real would run over the
      // next slot.
      if (f.Dec > 0)
        StoreReal48(dst, TextToNumber(Trimmed(text)));
      else
        StoreInt(dst, TextToInteger(Trimmed(text)));
      break;
    case 'M': {
      std::string_view t = text;
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      StoreInt(dst, TextToInteger(t));
      break;
    }
    case 'L': {
      char c = f.Len > 0 ? static_cast<char>(src[0]) : ' ';
      dst[0] = (c == 'T' || c == 'Y' || c == 't' || c == 'y') ? 1 : 0;
      break;
    }
  }
}

// Notes the record bytes and the image just made from them as the base.
void SetBase(WorkArea& area, const uint8_t* record) {
  ImageBase& b = area.Base;
  b.record.assign(record, record + area.Dbf.RecLen);
  // A copy is needed because callers write into area.Image itself; without it there would be
  // nothing to compare with.
  b.image.assign(area.Image, area.Image + area.ImageSize);
  b.touched.assign(area.Dbf.Fields.size(), false);
}

// True when field k (at image position `pos`) is unchanged since its base:
// such a field keeps its stored bytes, so values the image cannot carry (a
// "?" logical, a number beyond 32 bits or finer than the 48-bit real, an
// overflow mark) survive a write of the record.
bool SlotUnchanged(const WorkArea& area, const FieldEntry& f, int k, size_t pos) {
  const ImageBase& b = area.Base;
  // After ClearRecord the base is empty, so these tests report every field that has a slot as
  // changed, and they keep the comparison below within bounds.
  if (b.record.size() < area.Dbf.RecLen || b.image.size() < pos + ImageFieldSize(f) ||
      static_cast<size_t>(k) > b.touched.size() || b.touched[static_cast<size_t>(k - 1)]) {
    return false;
  }
  return std::memcmp(b.image.data() + pos, area.Image + pos, ImageFieldSize(f)) == 0;
}

}  // namespace

void RecordToImage(WorkArea& area) {
  const TableDesc& d = area.Dbf;
  if (!area.Image || d.RecBuf.size() < d.RecLen) return;
  uint8_t* img = area.Image;
  const uint8_t* rec = d.RecBuf.data();
  img[0] = rec[0] == dbf::kDeletedMark ? 1 : 0;
  size_t pos = 1;
  for (const FieldEntry& f : d.Fields) {
    FieldToImage(f, rec + f.Offset, img + pos);
    pos += ImageFieldSize(f);
  }
  // This has to follow the loop, since it copies the finished image.
  SetBase(area, rec);
}

bool FieldUnchanged(const WorkArea& area, int k) {
  if (k < 1 || k > static_cast<int>(area.Dbf.Fields.size())) return false;
  return SlotUnchanged(area, area.Dbf.Fields[static_cast<size_t>(k - 1)], k,
                       ImageFieldOffset(area.Dbf, k));
}

void TouchField(WorkArea& area, int k) {
  // Without a base there are no marks to set, and none are needed: ImageToRecord then encodes the
  // slots anyway.
  if (k >= 1 && static_cast<size_t>(k) <= area.Base.touched.size())
    area.Base.touched[static_cast<size_t>(k - 1)] = true;
}

void ImageToRecord(WorkArea& area) {
  TableDesc& d = area.Dbf;
  if (!area.Image || d.RecBuf.size() < d.RecLen) return;
  const uint8_t* img = area.Image;
  uint8_t* rec = d.RecBuf.data();
  // The deletion mark is not compared with the base; the image's flag decides it each time, any
  // value but 0 meaning deleted.
  rec[0] = img[0] ? dbf::kDeletedMark : dbf::kLiveMark;
  size_t pos = 1;
  int k = 0;
  for (const FieldEntry& f : d.Fields) {
    uint8_t* dst = rec + f.Offset;
    const uint8_t* src = img + pos;
    // k is counted up inside the test because skipped fields must be counted too.
    if (SlotUnchanged(area, f, ++k, pos)) {
      // The bytes come from the base because RecBuf may have been read anew since, as Replace does
      // before it calls this.
      std::memcpy(dst, area.Base.record.data() + f.Offset, f.Len);
      pos += ImageFieldSize(f);
      continue;
    }
    switch (f.Type) {
      case 'C': {
        // The length byte may have been set by a caller, so it is held to the field: 200 in a
        // field of 10 copies 10.
        size_t n = std::min<size_t>(src[0], f.Len);
        std::memcpy(dst, src + 1, n);
        std::memset(dst + n, ' ', f.Len - n);
        break;
      }
      case 'D': {
        size_t n = std::min<size_t>(src[0], size_t{f.Len} + 2);
        std::string stored =
            StoredDate(std::string_view(reinterpret_cast<const char*>(src + 1), n));
        // This k is a byte count and hides the field counter until the case ends.
        size_t k = std::min<size_t>(stored.size(), f.Len);
        std::memset(dst, ' ', f.Len);
        std::memcpy(dst, stored.data(), k);
        break;
      }
      case 'N':
      case 'F':
        // A double holds every 32-bit integer exactly, so whole numbers lose nothing here.
        StoreNumber(dst, f.Len, f.Dec > 0 ? LoadReal48(src) : double(LoadInt(src)), f.Dec);
        break;
      case 'M': {
        const std::string t = MemoFieldText(LoadInt(src), f.Len);
        std::memcpy(dst, t.data(), f.Len);
        break;
      }
      case 'L':
        if (f.Len > 0) {
          // A stored "Y" comes back as "T" once its field is written from the slot.
          dst[0] = src[0] ? 'T' : 'F';
          std::memset(dst + 1, ' ', f.Len - 1);
        }
        break;
    }
    pos += ImageFieldSize(f);
  }
}

std::string MemoFieldText(int32_t block, uint8_t len) {
  if (block == 0) return std::string(len, ' ');
  std::string t(len, ' ');
  StoreNumber(reinterpret_cast<uint8_t*>(t.data()), len, double(block), 0);
  return t;
}

void ClearRecord(WorkArea& area) {
  const TableDesc& d = area.Dbf;
  if (!area.Image) return;
  uint8_t* img = area.Image;
  img[0] = 0;
  size_t pos = 1;
  const std::string blank_date = BlankDateText();
  for (const FieldEntry& f : d.Fields) {
    uint8_t* dst = img + pos;
    size_t size = ImageFieldSize(f);
    std::memset(dst, 0, size);
    switch (f.Type) {
      case 'C':
        dst[0] = f.Len;
        std::memset(dst + 1, ' ', f.Len);
        break;
      case 'D': {
        std::string t = blank_date.substr(0, size_t{f.Len} + 2);
        dst[0] = static_cast<uint8_t>(t.size());
        std::memset(dst + 1, ' ', size_t{f.Len} + 2);
        std::memcpy(dst + 1, t.data(), t.size());
        break;
      }
      default:
        break;  // numbers, memo block, logical: zero bytes
    }
    pos += size;
  }
  // No base: every field of a blank image is written from its value, so an
  // appended record is blank whatever record was current.
  area.Base.record.clear();
  area.Base.image.clear();
  area.Base.touched.clear();
}

void BlankRecord(WorkArea& area) {
  ClearRecord(area);
  // The buffer keeps its size, and the deletion mark's byte turns blank with the rest.
  std::fill(area.Dbf.RecBuf.begin(), area.Dbf.RecBuf.end(), ' ');
}

void RecordToImage() {
  if (WorkArea* a = CurrentWorkArea()) RecordToImage(*a);
}
void ImageToRecord() {
  if (WorkArea* a = CurrentWorkArea()) ImageToRecord(*a);
}

bool ClearRecord() {
  // This must come first, as the current area is used unchecked below.
  if (NoDatabaseInUse("ClearRecord")) return false;
  ClearRecord(*CurrentWorkArea());
  return true;
}

}  // namespace kelvane
