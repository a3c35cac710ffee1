/*
 * Converts text between the terminal's character set and the bytes of the current table, with
 * UTF-8 as the step in between. Shown goes from table to terminal and replaces what the terminal
 * lacks; Typed goes the other way and refuses what the table lacks. Both look up the current work
 * area at the call, so the right table must be selected first.
 */
#include "cli/table_text.h"

#include "cli/shell.h"
#include "engine/base/code_page.h"
#include "engine/base/engine_state.h"
#include "engine/base/error_codes.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

// The character set a locale text names ("de_DE.ISO-8859-1" and
// "de_DE.iso88591" name ISO 8859-1) as a code page; UTF-8 when it names
// none the codec knows, or no character set at all ("C", "POSIX").
int CodePageOfLocale(std::string_view locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return kCodePageUtf8;
  std::string_view charset = locale.substr(dot + 1);
  // Cuts off a modifier: "de_DE.ISO-8859-1@euro" leaves "ISO-8859-1"; without "@" the whole rest
  // stays.
  charset = charset.substr(0, charset.find('@'));
  const int code_page = CodePageOfCpg(charset);
  return code_page ? code_page : kCodePageUtf8;
}

// Length of the UTF-8 sequence that starts `text`.
size_t SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // A stray continuation byte (0x80 to 0xBF) counts as one, so ForTerminal moves on by at least a
  // byte each time; the next line keeps a cut-off sequence within the text.
  size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return n < text.size() ? n : text.size();
}

}  // namespace

int TerminalCodePage() {
  static const int code_page = [] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const std::string value = Eng().Fs->GetEnv(name);
      if (!value.empty()) return CodePageOfLocale(value);
    }
    return kCodePageUtf8;
  }();
  return code_page;
}

std::string ForTerminal(std::string_view utf8) {
  const int terminal = TerminalCodePage();
  if (terminal == kCodePageUtf8) return std::string(utf8);
  std::string out, one;
  while (!utf8.empty()) {
    const size_t n = SequenceLength(utf8);
    // Converting one character at a time limits a "?" to the character that failed.
    out += FromUtf8(utf8.substr(0, n), terminal, one) ? one : "?";
    utf8.remove_prefix(n);
  }
  return out;
}

int CurrentCodePage() {
  const WorkArea* area = CurrentWorkArea();
  return area ? area->Dbf.CodePage : kCodePage437;
}

size_t Utf8Length(std::string_view utf8) {
  size_t n = 0;
  // Counts the bytes that are not continuation bytes: "é" is C3 A9 and counts once.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Shown(std::string_view bytes) {
  return ForTerminal(ToUtf8(bytes, CurrentCodePage()));
}

bool Typed(std::string_view text, const char* op, std::string* bytes) {
  const int terminal = TerminalCodePage();
  const std::string utf8 = terminal == kCodePageUtf8 ? std::string(text) : ToUtf8(text, terminal);
  const int code_page = CurrentCodePage();
  std::string bad;
  if (FromUtf8(utf8, code_page, *bytes, &bad)) return true;
  return Fail(kErrInvalidParameter,
              ForTerminal(UnmappableMessage(bad, code_page)) + " [" + op + "]");
}

}  // namespace kelvane::cli
