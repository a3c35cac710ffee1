// Mapping of POSIX errno values onto the DOS error numbering that the engine's
// error table uses. One table, in dos_errors.cc.
#pragma once

#include <cstdint>

namespace kelvane::os {

inline constexpr uint16_t kDosInvalidFunction = 1;
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosTooManyOpenFiles = 4;
inline constexpr uint16_t kDosAccessDenied = 5;
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosNotEnoughMemory = 8;
inline constexpr uint16_t kDosInvalidBlock = 9;
inline constexpr uint16_t kDosInvalidAccess = 12;
inline constexpr uint16_t kDosWriteProtected = 19;
inline constexpr uint16_t kDosSeekError = 25;
inline constexpr uint16_t kDosWriteFault = 29;
inline constexpr uint16_t kDosReadFault = 30;
inline constexpr uint16_t kDosGeneralFailure = 31;
inline constexpr uint16_t kDosSharingViolation = 32;
inline constexpr uint16_t kDosLockViolation = 33;
inline constexpr uint16_t kDiskReadError = 100;   // run-time: short read
inline constexpr uint16_t kDiskWriteError = 101;  // run-time: short write, disk full

// The DOS code for an errno value; 0 for 0.
uint16_t DosErrorFromErrno(int err);

// Whether an open failed because the file or its medium cannot be written:
// an open for reading may still work.
inline bool IsNotWritable(uint16_t code) {
  return code == kDosAccessDenied || code == kDosWriteProtected;
}

}  // namespace kelvane::os
