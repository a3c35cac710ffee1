// The engine's own error codes (the operating system's are in
// engine/os/dos_errors.h). An operation that fails leaves one in ErrCode.
//
// DO NOT CHANGE THESE VALUES: they are shown to users ("... (Error # 215)"),
// written in scripts that test kelvane-db's exit status, and are the exit
// statuses of kelvane-db and of a program the engine halts (ExitStatusFor).
#pragma once

#include <cstdint>

namespace kelvane {

enum ErrorCode : uint16_t {
  kErrRangeCheck = 201,
  kErrNotDbaseFile = 210,
  kErrInvalidFieldType = 211,
  kErrBeyondRange = 212,  // also: an index changed by another program
  kErrUnexpectedEof = 213,
  kErrFileInUse = 214,
  kErrNoDatabaseInUse = 215,
  kErrNoMemory = 217,
  kErrInvalidParameter = 220,
  kErrIndexNotOpen = 221,
  kErrCorruptIndex = 222,
  kErrIndexVersion = 223,
  kErrExclusiveRequired = 225,
  kErrNoDiskSpace = 227,
  kErrInternal = 254,
  kErrInvalidSize = 266,
  kErrExpressionTooLong = 300,
  kErrExpression = 351,  // an expression that does not compile or has the wrong type
  kErrWorkingPoolOverflow = 354,
  kErrDivideByZero = 358,
  kErrInvalidMemoAddress = 1003,
  kErrMemoDiskFull = 1004,
  kErrMemoWrite = 1005,
  kErrMemoAlreadyOpen = 1007,
  kErrMemoPackSpace = 1012,
  kErrMemoLock = 1017,
  kErrMemoUnlock = 1018,
  kErrNoMemoField = 1019,
  kErrNotLinked = 1101,
  kErrInvalidOperation = 1103,
  kErrRecordNotLocked = 1200,
  kErrFileNotLocked = 1201,
  kErrSemaphore = 1202,
  kErrFormatNotSupported = 1300,
};

}  // namespace kelvane
