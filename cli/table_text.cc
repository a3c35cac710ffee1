#include "cli/table_text.h"

#include "cli/shell.h"
#include "engine/table/code_page.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {

int CurrentCodePage() {
  const WorkArea* area = CurrentWorkArea();
  return area ? area->Dbf.CodePage : kCodePage437;
}

size_t Utf8Length(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Shown(std::string_view bytes) {
  return ToUtf8(bytes, CurrentCodePage());
}

bool Typed(std::string_view text, const char* op, std::string* bytes) {
  const int code_page = CurrentCodePage();
  std::string bad;
  if (FromUtf8(text, code_page, *bytes, &bad)) return true;
  return Fail(220, UnmappableMessage(bad, code_page) + " [" + op + "]");
}

}  // namespace kelvane::cli
