// How the component layer reports to the user, besides the engine's own
// error scheme (engine/table/errors.h):
//   - a component message: a text of the message table shown in a plain
//     message box (no icon, caption = application title, one OK button),
//     only while ErrorMode is 2, never fatal;
//   - EVaruzError: an exception for faulty settings and misuse of a data set.
// Messages reach the user through the UI hooks below, which the Qt dialog
// library installs (components/dialog/tz_dialog.h); without hooks a shown
// message goes to standard error and a beep does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace kelvane {

// Numbers of the message table (57344..57406).
inline constexpr int kMsgFirst = 57344;
inline constexpr int kMsgLast = 57406;

class EVaruzError : public std::runtime_error {
 public:
  explicit EVaruzError(const std::string& text) : std::runtime_error(text) {}
};

// Reads ErrorMode and, unless new_mode is 0, sets it; returns the old value.
// 2 (initial): component messages shown; 1: not shown and a table component
// opens its table with the engine's error display off; other: not shown.
uint8_t SetErrorMode(uint8_t new_mode);
inline uint8_t ErrorMode() {
  return SetErrorMode(0);
}

// The text of message `number`; "" for a number outside the table.
std::string LoadMessage(int number);
// The text with "%s" and "%d" filled in order by `args` ("%%" gives "%").
std::string FormatMessage(int number, std::initializer_list<std::string> args);
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

// Component message: shown (caption = application title) only when
// ErrorMode is 2.
void ComponentMessage(int number);
void ComponentMessage(int number, std::initializer_list<std::string> args);

// Raises EVaruzError with the (formatted) text of message `number`.
[[noreturn]] void RaiseVaruzError(int number);
[[noreturn]] void RaiseVaruzError(int number, std::initializer_list<std::string> args);

// The application's title (caption of component messages).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// Sounds of the message dialog, chosen by its icon letter.
enum class DialogSound { kDefault, kExclamation, kInformation, kQuestion, kStop };

// The toolkit hooks. Message(caption, text) shows a plain box with one OK
// button and returns when it was closed; Sound plays a sound.
struct ComponentUiHooks {
  std::function<void(const std::string& caption, const std::string& text)> Message;
  std::function<void(DialogSound sound)> Sound;
};
void SetComponentUiHooks(ComponentUiHooks hooks);
ComponentUiHooks& ComponentUi();

// Puts ErrorMode, the title and the hooks back to their initial state (tests).
void ResetComponentErrors();

}  // namespace kelvane
