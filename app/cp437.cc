#include "app/cp437.h"

#include <errno.h>
#include <iconv.h>

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <vector>

namespace kelvane::app {
namespace {

// One iconv conversion of a whole text; false on a character without a
// mapping (EILSEQ) or an incomplete input.
bool Convert(const char* to, const char* from, const char* in, size_t in_len, std::string& out,
             size_t* bad_offset) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(in_len * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t src_left = in_len;
  char* dst = buf.data();
  size_t dst_left = buf.size();
  bool ok = true;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {  // cannot happen with 4 bytes per input byte, but be safe
        size_t used = buf.size() - dst_left;
        buf.resize(buf.size() * 2);
        dst = buf.data() + used;
        dst_left = buf.size() - used;
        continue;
      }
      ok = false;
      if (bad_offset) *bad_offset = in_len - src_left;
      break;
    }
  }
  iconv_close(cd);
  if (ok) out.assign(buf.data(), buf.size() - dst_left);
  return ok;
}

}  // namespace

QString FromCp437(const std::string& bytes) {
  std::string utf8;
  if (Convert("UTF-8", "IBM437", bytes.data(), bytes.size(), utf8, nullptr))
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // IBM437 maps all 256 bytes; a failing iconv means a broken C library.
  // Fall back to Latin-1 rather than lose the text.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool ToCp437(const QString& text, std::string& bytes, QChar* bad) {
  // Convert from UTF-32 so that an offset of a failing character maps
  // straight back to one code point.
  QList<uint> ucs4 = text.toUcs4();
  std::string out;
  size_t bad_offset = 0;
  const char* ucs4_name = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-32LE" : "UTF-32BE";
  if (Convert("IBM437", ucs4_name, reinterpret_cast<const char*>(ucs4.data()), ucs4.size() * 4, out,
              &bad_offset)) {
    bytes = std::move(out);
    return true;
  }
  if (bad) {
    size_t index = bad_offset / 4;
    uint cp = index < static_cast<size_t>(ucs4.size()) ? ucs4[index] : 0xFFFD;
    *bad = cp <= 0xFFFF ? QChar(static_cast<char16_t>(cp)) : QChar(0xFFFD);
  }
  return false;
}

bool FitsCp437(const QString& text) {
  std::string ignored;
  return ToCp437(text, ignored);
}

}  // namespace kelvane::app
