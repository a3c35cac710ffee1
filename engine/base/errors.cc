/*
 * Keeps the engine's current error, one code with one context text, in the shared EngineState and
 * turns it into a halt when ShowErrors is set. A failure enters through SetError, which overwrites
 * the earlier one and calls HaltOnError; that joins the table's message with the context, hands it
 * to the display hook or standard error, then ends the process or calls the halt hook. With
 * ShowErrors off, the pair stays until the caller reads, takes or clears it. Notices use a
 * separate list and never touch the code or cause a halt.
 */
#include "engine/base/errors.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

// Both hooks live outside EngineState, so ResetEngine leaves them installed. Null selects the
// default: standard error here, std::exit for g_halt.
FatalDisplayHook g_fatal_display = nullptr;
HaltHook g_halt = nullptr;

struct CodeText {
  uint16_t code;
  const char* text;
};

// The code-to-text table. Texts are exact, trailing blanks included.
constexpr CodeText kMessages[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {9, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Device write fault"},
    {30, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: Disk Full)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File sharing violation"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "GP Fault"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {224, "Cyclical relationship detected"},
    {225, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {227, "Insufficient disk space "},
    {228, "Unbalanced Push/Pop operation "},
    {229, "dBASE IV memo files not supported"},
    {230, "No dBASE memory variables loaded"},
    {231, "Screen library not open"},
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    {254, "Varuz internal error"},
    {266, "Invalid size"},
    {1003, "Invalid memo address"},
    {1004, "Disk full"},
    {1005, "Memo file write error"},
    {1007, "Memo file is already open"},
    {1012, "Insufficient disk space to pack memo file"},
    {1017, "Cannot lock memo file"},
    {1018, "Cannot unlock memo file"},
    {1019, "Invalid memo operation: database not open or no memo field in database"},
    {1100, "Not a valid operation on Linked List"},
    {1101, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {1103, "Invalid Operation "},
    {1200, "Record not locked"},
    {1201, "File not locked"},
    {1202,
     "Semaphore file error. Possible solutions: log into network or load SHARE.EXE before "
     "running Windows"},
    {1300, "File format not supported"},
};

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kMaxText)));
}

}  // namespace

// Cut makes its own copy before the assignment, so text may be a view into ErrText itself. With
// ShowErrors set, this returns only if a halt hook is installed and returns, or if code is 0;
// after such a hook the code is still set but ErrText is empty.
void SetError(uint16_t code, std::string_view text) {
  EngineState& e = Eng();
  e.ErrCode = code;
  e.ErrText = Cut(text);
  if (e.ShowErrors) HaltOnError();
}

// The table is searched from the top and the first match wins, so its order carries no meaning.
// Codes 1203 to 1299 are answered before the search, and an entry added in that range would never
// be found.
std::string ErrorMessage(uint16_t code) {
  if (code >= 1203 && code <= 1299) return "Network Error";
  for (const CodeText& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return "Undefined error";
}

// Code 215 with context "X" gives "No database in use (Error # 215) X". An empty context leaves
// the blank after the bracket at the end.
std::string FatalMessageText(uint16_t code, std::string_view context) {
  return ErrorMessage(code) + " (" + "Error # " + std::to_string(code) + ") " +
         std::string(context);
}

// 254 stays 254, while 1003 and 1202 both become 255, so a script cannot tell the codes above 255
// apart by status.
int ExitStatusFor(uint16_t code) {
  return code < 256 ? code : 255;
}

void SetFatalDisplay(FatalDisplayHook hook) {
  g_fatal_display = hook;
}
void SetHaltHook(HaltHook hook) {
  g_halt = hook;
}

// Does not look at ShowErrors: a direct call halts on any stored code.
void HaltOnError() {
  EngineState& e = Eng();
  if (e.ErrCode == 0) return;
  uint16_t code = e.ErrCode;
  // Taking the text empties ErrText but leaves ErrCode, so code running after a halt hook returns
  // still sees the failure.
  std::string message = FatalMessageText(code, TakeErrText());
  if (g_fatal_display) {
    g_fatal_display(message);
  } else {
    std::fprintf(stderr, "Program halted.\n%s\n", message.c_str());
  }
  int status = ExitStatusFor(code);
  if (g_halt) {
    // A hook that returns lets the failed operation carry on to its own failure result, so callers
    // of SetError must still return properly.
    g_halt(status);
    return;
  }
  std::exit(status);  // runs the engine's shutdown, registered with atexit
}

void AddNotice(std::string text) {
  Eng().Notices.push_back(std::move(text));
}

// Swapping with an empty vector hands over the whole list without copying the texts and leaves the
// engine's list empty.
std::vector<std::string> TakeNotices() {
  std::vector<std::string> notices;
  notices.swap(Eng().Notices);
  return notices;
}

// This function hides the enum of the same name, so code that needs the type must write enum
// ErrorCode.
uint16_t ErrorCode() {
  return Eng().ErrCode;
}

// The reference is to the live text: the next SetError, ClearError or TakeErrText changes it, and
// ResetEngine destroys it. Copy it to keep it.
const std::string& ErrorText() {
  return Eng().ErrText;
}

void ClearError() {
  Eng().ErrCode = 0;
  Eng().ErrText.clear();
}

std::string TakeErrText() {
  std::string text;
  text.swap(Eng().ErrText);
  return text;
}

// An error stored while the flag was off is not shown by turning it on; the flag is read when
// SetError runs.
void ShowErrorsOn() {
  Eng().ShowErrors = true;
}
void ShowErrorsOff() {
  Eng().ShowErrors = false;
}

bool EnableShowErrors() {
  bool was = Eng().ShowErrors;
  Eng().ShowErrors = true;
  return was;
}

// To restore, call ShowErrorsOn only when this returned true; otherwise a suppression begun by an
// outer caller would end too early.
bool DisableShowErrors() {
  bool was = Eng().ShowErrors;
  Eng().ShowErrors = false;
  return was;
}

// For operation "Skip" in area 3 the text is "No database in use [Skip]  WorkArea = 3". True means
// the caller must stop, since the area has no table to work on.
bool NoDatabaseInUse(std::string_view operation) {
  if (AreaInUse(Eng().CurrentArea)) return false;
  SetError(kErrNoDatabaseInUse, "No database in use [" + std::string(operation) +
                                    "]  WorkArea = " + std::to_string(Eng().CurrentArea));
  return true;
}

}  // namespace kelvane
