// The engine's error scheme. Every operation of the table, index, expression
// and memo engines reports failure the same way: it leaves a code in ErrCode
// and a context text in ErrText (usually ending with the operation's name in
// square brackets) and returns its failure result. With ShowErrors set, the
// first error stored is shown through the fatal display and ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/error_codes.h"

namespace kelvane {

inline constexpr size_t kMaxText = 255;  // counted texts are cut here

// Sets ErrCode and ErrText (cut at 255); HaltOnError follows when ShowErrors
// is set.
void SetError(uint16_t code, std::string_view text);

// Shows ErrorMessage(code) + " (Error # N) " + context through the fatal
// display and ends the program; nothing when ErrCode is 0.
void HaltOnError();

// Adds a notice: a fault the engine repaired or worked around (never fatal,
// never shown by the engine itself).
void AddNotice(std::string text);
// Returns the notices gathered so far and empties the list.
std::vector<std::string> TakeNotices();

// The error state as the last operation left it: ErrCode (0 for none) and
// ErrText.
uint16_t ErrorCode();
const std::string& ErrorText();
// Empties the error state: a failure the caller expected and handled.
void ClearError();

// Returns ErrText and empties it.
std::string TakeErrText();

// The fixed text of a code; "Undefined error" for codes not in the table.
std::string ErrorMessage(uint16_t code);

// The text the fatal display shows for the current error (without taking it).
std::string FatalMessageText(uint16_t code, std::string_view context);

void ShowErrorsOn();
void ShowErrorsOff();
// Set or clear ShowErrors; return the value it had before.
bool EnableShowErrors();
bool DisableShowErrors();

// True (with 215 reported) when the current work area holds no table.
bool NoDatabaseInUse(std::string_view operation);

// The exit status a process gets for an error code: the code when it is
// below 256, 255 otherwise (an exit status holds 8 bits, and a code such as
// 1280 must never end the program with status 0).
int ExitStatusFor(uint16_t code);

// The fatal display: shows the message (caption "Program halted.") and
// returns when the user closed it. Without a hook the message goes to
// standard error. The window installs a message box.
using FatalDisplayHook = void (*)(const std::string& message);
void SetFatalDisplay(FatalDisplayHook hook);

// What ends the program after the fatal display; std::exit by default, which
// runs the engine's shutdown. Tests replace it to observe the halt.
using HaltHook = void (*)(int exit_status);
void SetHaltHook(HaltHook hook);

// Maps an allocation failure inside `fn` onto 217 with `context`; returns
// false when the allocation failed.
template <class Fn>
bool GuardAllocation(std::string_view context, Fn&& fn);

}  // namespace kelvane

#include <new>

namespace kelvane {
template <class Fn>
bool GuardAllocation(std::string_view context, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, context);
    return false;
  }
}
}  // namespace kelvane
