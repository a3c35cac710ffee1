/*
 * Builds the components' messages from numbered patterns and either shows them or throws them as
 * EVaruzError. Mode, title and hooks live in one shared State: ComponentMessage goes through Show,
 * which obeys the mode, while RaiseVaruzError throws whatever the mode is.
 */
#include "components/component_errors.h"

#include <cstdio>

namespace kelvane {
namespace {

struct ErrorsState {
  uint8_t mode = 2;
  std::string title;
  ComponentUiHooks hooks;
};

ErrorsState& State() {
  static ErrorsState state;
  return state;
}

}  // namespace

uint8_t SetErrorMode(uint8_t new_mode) {
  uint8_t old = State().mode;
  // 0 only asks for the current mode and changes nothing.
  if (new_mode != 0) State().mode = new_mode;
  return old;
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      char k = pattern[i + 1];
      if (k == 's' || k == 'd') {
        // %s and %d both take the next argument as text: "%s of %d" with "2" and "5" gives "2 of
        // 5". A placeholder without an argument vanishes, and arguments left over are ignored.
        if (arg != args.end()) out += *arg++;
        ++i;
        continue;
      }
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    // A "%" at the end or before any other character is kept as it stands.
    out += c;
  }
  return out;
}

std::string FormatMessage(int number, std::initializer_list<std::string> args) {
  return FormatText(LoadMessage(number), args);
}

namespace {
void Show(const std::string& text) {
  if (State().mode != 2) return;
  if (State().hooks.Message) {
    State().hooks.Message(State().title, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", State().title.c_str(), text.c_str());
  }
}
}  // namespace

void ComponentMessage(int number) {
  Show(LoadMessage(number));
}

void ComponentMessage(int number, std::initializer_list<std::string> args) {
  Show(FormatMessage(number, args));
}

void RaiseVaruzError(int number) {
  throw EVaruzError(LoadMessage(number));
}

void RaiseVaruzError(int number, std::initializer_list<std::string> args) {
  throw EVaruzError(FormatMessage(number, args));
}

void SetApplicationTitle(const std::string& title) {
  State().title = title;
}
const std::string& ApplicationTitle() {
  return State().title;
}

void SetComponentUiHooks(ComponentUiHooks hooks) {
  State().hooks = std::move(hooks);
}
ComponentUiHooks& ComponentUi() {
  return State().hooks;
}

void ResetComponentErrors() {
  // Also drops the installed hooks and the title, and puts the mode back to 2.
  State() = ErrorsState();
}

}  // namespace kelvane
