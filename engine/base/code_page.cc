/*
 * Finds out which code page a table's bytes are in and converts text between that page and UTF-8.
 * TableCodePage passes the text of the CPG file to CodePageOfCpg and falls back to the
 * language-driver byte. ToUtf8 and FromUtf8 both take a cached iconv descriptor and run
 * ConvertUntilFailure, but treat a stop differently: the first puts in a replacement character and
 * goes on, the second refuses the whole text. The descriptors are shared state for the whole
 * program and are reset each time they are fetched. UpperName stands apart and folds single bytes
 * without iconv.
 */
#include "engine/base/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "engine/base/engine_state.h"
#include "engine/base/paths.h"

namespace kelvane {
namespace {

// number is the key of the lookups, iconv_name is what iconv_open receives, and label is what
// messages show: 437 is "IBM437" to iconv but "437" to the user.
struct CodePageInfo {
  int number;
  const char* iconv_name;
  const char* label;
};

// The single-byte code pages tables are found in, and UTF-8.
constexpr CodePageInfo kCodePages[] = {
    {437, "IBM437", "437"},
    {737, "CP737", "737"},
    {775, "IBM775", "775"},
    {850, "IBM850", "850"},
    {852, "IBM852", "852"},
    {855, "IBM855", "855"},
    {857, "IBM857", "857"},
    {860, "IBM860", "860"},
    {861, "IBM861", "861"},
    {862, "IBM862", "862"},
    {863, "IBM863", "863"},
    {864, "IBM864", "864"},
    {865, "IBM865", "865"},
    {866, "IBM866", "866"},
    {869, "IBM869", "869"},
    {874, "CP874", "874"},
    {1250, "CP1250", "1250"},
    {1251, "CP1251", "1251"},
    {1252, "CP1252", "1252"},
    {1253, "CP1253", "1253"},
    {1254, "CP1254", "1254"},
    {1255, "CP1255", "1255"},
    {1256, "CP1256", "1256"},
    {1257, "CP1257", "1257"},
    {1258, "CP1258", "1258"},
    {10000, "MACINTOSH", "10000"},
    {28591, "ISO-8859-1", "ISO-8859-1"},
    {28592, "ISO-8859-2", "ISO-8859-2"},
    {28595, "ISO-8859-5", "ISO-8859-5"},
    {28597, "ISO-8859-7", "ISO-8859-7"},
    {28599, "ISO-8859-9", "ISO-8859-9"},
    {28605, "ISO-8859-15", "ISO-8859-15"},
    {kCodePageUtf8, "UTF-8", "UTF-8"},
};

// Language-driver bytes (header byte 29) of the single-byte code pages, as
// dBASE, FoxPro and their successors write them. 0x57 is "ANSI", which GDAL
// writes for ISO 8859-1; 0xF0 is python-dbf's UTF-8.
constexpr std::pair<uint8_t, int> kLanguageDrivers[] = {
    {0x01, 437},           {0x02, 850},
    {0x03, 1252},          {0x04, 10000},
    {0x08, 865},           {0x09, 437},
    {0x0A, 850},           {0x0B, 437},
    {0x0D, 437},           {0x0E, 850},
    {0x0F, 437},           {0x10, 850},
    {0x11, 437},           {0x12, 850},
    {0x14, 850},           {0x15, 437},
    {0x16, 850},           {0x17, 865},
    {0x18, 437},           {0x19, 437},
    {0x1A, 850},           {0x1B, 437},
    {0x1C, 863},           {0x1D, 850},
    {0x1F, 852},           {0x22, 852},
    {0x23, 852},           {0x24, 860},
    {0x25, 850},           {0x26, 866},
    {0x37, 850},           {0x40, 852},
    {0x50, 874},           {0x57, kCodePageLatin1},
    {0x58, 1252},          {0x59, 1252},
    {0x64, 852},           {0x65, 866},
    {0x66, 865},           {0x67, 861},
    {0x6A, 737},           {0x6B, 857},
    {0x6C, 863},           {0x7C, 874},
    {0x7D, 1255},          {0x7E, 1256},
    {0x86, 737},           {0x87, 852},
    {0x88, 857},           {0xC8, 1250},
    {0xC9, 1251},          {0xCA, 1254},
    {0xCB, 1253},          {0xCC, 1257},
    {0xF0, kCodePageUtf8},
};

// The result points into the constant table, so it stays valid for the whole run; null means the
// number is not listed.
const CodePageInfo* Find(int code_page) {
  for (const CodePageInfo& c : kCodePages) {
    if (c.number == code_page) return &c;
  }
  return nullptr;
}

const char* IconvName(int code_page) {
  const CodePageInfo* c = Find(code_page);
  // An unlisted number is converted with the table of 437, which is how ToUtf8 can read any code
  // page number.
  return c ? c->iconv_name : "IBM437";
}

// One conversion descriptor per direction and code page, opened on first
// use and kept until the program ends (the engine is single-threaded).
class Descriptors {
 public:
  ~Descriptors() {
    for (auto& [key, cd] : open_) {
      // Failed opens stay in the map as kNone and must not be handed to iconv_close.
      if (cd != kNone) iconv_close(cd);
    }
  }
  // The descriptor, reset to its initial state; null when iconv lacks it.
  iconv_t Get(int code_page, bool to_utf8) {
    // The entry goes in as kNone before the open, so a page that iconv lacks is tried once and
    // remembered as missing.
    auto [it, added] = open_.try_emplace({code_page, to_utf8}, kNone);
    if (added) {
      const char* table = IconvName(code_page);
      // iconv_open takes the target encoding first and the source second.
      it->second = to_utf8 ? iconv_open("UTF-8", table) : iconv_open(table, "UTF-8");
    }
    if (it->second == kNone) return nullptr;
    // A call without buffers returns the descriptor to its initial state, so nothing left from an
    // earlier, broken-off conversion affects the next text.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  // iconv_open reports failure as -1, not as null; Get turns it into null so that callers can test
  // the descriptor plainly.
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  std::map<std::pair<int, bool>, iconv_t> open_;
};

iconv_t Descriptor(int code_page, bool to_utf8) {
  static Descriptors descriptors;
  return descriptors.Get(code_page, to_utf8);
}

// Converts `in` with `cd`. Stops at a character that cannot be converted
// (or an incomplete one at the end) and returns its offset; in.size() when
// everything was converted. `out` receives what was converted before it.
size_t ConvertUntilFailure(iconv_t cd, std::string_view in, std::string& out) {
  // iconv wants a non-const pointer although it only reads the input.
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char chunk[256];
  while (src_left > 0) {
    char* dst = chunk;
    size_t dst_left = sizeof chunk;
    size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(chunk, static_cast<size_t>(dst - chunk));
    // E2BIG only means that the chunk is full, so the loop goes on with an empty one: 300 ASCII
    // bytes take two turns, 256 and 44. On other errors iconv leaves src at the refused character:
    // for "ab€" into 437 three of five bytes remain, and the offset is 2.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) return in.size() - src_left;
  }
  return in.size();
}

// Length of the UTF-8 sequence that starts `text`: the lead byte and the
// continuation bytes it announces and that follow, so that a refused
// character is named whole and a broken one by its lead byte alone.
size_t Utf8SequenceLength(std::string_view text) {
  // The text must not be empty; FromUtf8 calls this only when the conversion stopped before the
  // end.
  const auto lead = static_cast<uint8_t>(text[0]);
  // "€" is E2 82 AC: the lead byte E2 asks for 3, and both continuation bytes are counted. With E2
  // 41 the count stays 1, since 41 does not continue a sequence.
  const size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  size_t n = 1;
  while (n < want && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The code page number a CPG text names by digits ("1252", "88591"), or 0.
int NumberedCodePage(const std::string& digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  const int n = std::stoi(digits);
  if (n >= 88591 && n <= 88599) return 28590 + (n - 88590);  // "88591" is ISO 8859-1
  if (n == 885915) return 28605;
  // An unlisted number becomes 0, which lets the prefix loop in CodePageOfCpg go on trying.
  return KnownCodePage(n) ? n : 0;
}

bool StartsWith(const std::string& s, std::string_view prefix) {
  // compare clips the range to the string's length, so a text shorter than the prefix simply does
  // not match, and an empty prefix matches every text.
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int CodePageOfLanguageDriver(uint8_t language_driver) {
  for (const auto& [byte, code_page] : kLanguageDrivers) {
    if (byte == language_driver) return code_page;
  }
  // 0 is no entry of kCodePages, so callers can use the result directly as a condition.
  return 0;
}

int CodePageOfCpg(std::string_view text) {
  std::string s;
  for (char c : text) {
    // Blanks are dropped everywhere, not just at the ends: "ansi 1251" with a line end becomes
    // "ANSI1251".
    if (!std::isspace(static_cast<unsigned char>(c))) {
      s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  if (s == "UTF-8" || s == "UTF8") return kCodePageUtf8;
  // This form names the driver byte in decimal: "LDID/87" is byte 0x57 and gives kCodePageLatin1.
  if (StartsWith(s, "LDID/")) {
    const std::string n = s.substr(5);
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    const int byte = std::stoi(n);
    // The range is checked before the cast, which would otherwise turn 300 into byte 44.
    return byte < 256 ? CodePageOfLanguageDriver(static_cast<uint8_t>(byte)) : 0;
  }
  // "ISO8859-" stands before "ISO8859", so that the dash is not left in front of the digits.
  for (std::string_view iso : {"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO8859", "8859-"}) {
    if (StartsWith(s, iso)) {
      const std::string part = s.substr(iso.size());
      if (part.empty() || part.size() > 2 ||
          part.find_first_not_of("0123456789") != std::string::npos)
        return 0;
      const int n = std::stoi(part);
      const int code_page = n == 15 ? 28605 : 28590 + n;
      // The part number must also be listed: "ISO-8859-2" gives 28592, while part 3 gives 28593,
      // which is not in the table, and so 0.
      return KnownCodePage(code_page) ? code_page : 0;
    }
  }
  // The empty prefix comes last and takes bare numbers such as "1252".
  for (std::string_view prefix : {"WINDOWS-", "ANSI", "OEM", "CP", "IBM", "MS", ""}) {
    if (StartsWith(s, prefix)) {
      if (int n = NumberedCodePage(s.substr(prefix.size()))) return n;
    }
  }
  return 0;
}

int TableCodePage(const std::string& dbf_path, uint8_t language_driver) {
  os::FileSystem& fs = *Eng().Fs;
  os::FileHandle h = os::kNoFile;
  if (fs.Open(ForceExtension(dbf_path, "CPG"), os::kModeShared, &h) == 0) {
    // Only the first 64 bytes of the file are looked at.
    char text[64];
    size_t done = 0;
    uint16_t rc = fs.ReadAt(h, 0, text, sizeof text, &done);
    fs.Close(h);
    if (rc == 0) {
      // A readable file that names no known page does not decide; the language-driver byte is
      // asked next.
      if (int code_page = CodePageOfCpg(std::string_view(text, done))) return code_page;
    }
  }
  if (int code_page = CodePageOfLanguageDriver(language_driver)) return code_page;
  return kCodePage437;
}

bool KnownCodePage(int code_page) {
  return Find(code_page) != nullptr;
}

std::string CodePageName(int code_page) {
  const CodePageInfo* c = Find(code_page);
  return c ? c->label : std::to_string(code_page);
}

std::string ToUtf8(std::string_view bytes, int code_page) {
  std::string out;
  out.reserve(bytes.size());
  iconv_t cd = Descriptor(code_page, true);
  if (!cd) cd = Descriptor(kCodePage437, true);
  while (!bytes.empty()) {
    // Without any descriptor the stop is 0 on every turn, so each byte becomes U+FFFD and the loop
    // still ends.
    const size_t stop = cd ? ConvertUntilFailure(cd, bytes, out) : 0;
    if (stop >= bytes.size()) break;
    out += "\xEF\xBF\xBD";  // U+FFFD for the byte without a character
    // Skips the converted part and the one refused byte. In 1252, 'a' 0x81 'b' stops at 1, gives
    // "a" and U+FFFD, and goes on with "b".
    bytes.remove_prefix(stop + 1);
    if (cd) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

bool FromUtf8(std::string_view text, int code_page, std::string& bytes, std::string* bad) {
  iconv_t cd = Descriptor(code_page, false);
  // Collected apart from bytes and moved over only at the end, which is what leaves the caller's
  // string untouched on failure.
  std::string out;
  out.reserve(text.size());
  // Without a descriptor the stop is 0: a non-empty text is refused at its first character, an
  // empty one still succeeds.
  const size_t stop = cd ? ConvertUntilFailure(cd, text, out) : 0;
  if (stop < text.size()) {
    if (bad) *bad = std::string(text.substr(stop, Utf8SequenceLength(text.substr(stop))));
    return false;
  }
  bytes = std::move(out);
  return true;
}

std::string UnmappableMessage(std::string_view bad, int code_page) {
  return "The character \"" + std::string(bad) + "\" cannot be stored in code page " +
         CodePageName(code_page);
}

char UpperName(char c) {
  // char may be signed, so the byte is made unsigned before it is compared with the values above
  // 0x7F.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  switch (u) {
    case 0x84:
      return static_cast<char>(0x8E);
    case 0x94:
      return static_cast<char>(0x99);
    case 0x81:
      return static_cast<char>(0x9A);
    case 0xA4:
      return static_cast<char>(0xA5);
    case 0x82:
      return static_cast<char>(0x90);
    case 0x86:
      return static_cast<char>(0x8F);
    case 0x87:
      return static_cast<char>(0x80);
    case 0x91:
      return static_cast<char>(0x92);
  }
  return c;
}

std::string UpperName(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperName(c);
  return out;
}

}  // namespace kelvane
