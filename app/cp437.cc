// The window's side of the engine's code-page codec: QString in and out.
#include "app/cp437.h"

#include <QByteArray>

#include "engine/base/code_page.h"

namespace kelvane::app {

// Goes by way of UTF-8 and passes the length along, so a zero byte does not end the text early.
QString FromCp437(const std::string& bytes) {
  const std::string utf8 = ToUtf8(bytes, kCodePage437);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool ToCp437(const QString& text, std::string& bytes, QChar* bad) {
  const QByteArray utf8 = text.toUtf8();
  std::string refused;
  if (FromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), kCodePage437,
               bytes, &refused)) {
    return true;
  }
  if (bad) {
    // A QChar is one UTF-16 unit. A refused character that needs two, such as an emoji, cannot be
    // returned in it and is reported as U+FFFD.
    const QString one = QString::fromUtf8(refused.data(), static_cast<qsizetype>(refused.size()));
    *bad = one.size() == 1 ? one[0] : QChar(0xFFFD);
  }
  return false;
}

// Runs the whole conversion and drops the bytes.
bool FitsCp437(const QString& text) {
  std::string ignored;
  return ToCp437(text, ignored);
}

}  // namespace kelvane::app
