#include "engine/os/dos_errors.h"

#include <cerrno>

namespace kelvane::os {

// errno -> DOS error number. The table is the whole mapping: anything not
// listed is a general failure (31).
//
//   ENOENT            2  File not found
//   ENOTDIR, ENAMETOOLONG, ELOOP
//                     3  Path not found
//   EMFILE, ENFILE    4  Too many open files
//   EACCES, EPERM, EISDIR, EEXIST, ETXTBSY
//                     5  File access denied
//   EBADF             6  Invalid file handle
//   ENOMEM            8  Not enough memory
//   EINVAL           12  Invalid file access code
//   EROFS            19  Disk write-protected
//   ESPIPE, EOVERFLOW
//                    25  Disk seek error
//   EIO              29  Device write fault (reads report 30 themselves)
//   EAGAIN, EACCES on a lock, EDEADLK
//                    33  File lock violation (mapped by the lock calls)
//   ENOSPC, EDQUOT, EFBIG
//                   101  Disk write error (probable cause: Disk Full.)
uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EINVAL:
      return kDosInvalidAccess;
    case EROFS:
      return kDosWriteProtected;
    case ESPIPE:
    case EOVERFLOW:
      return kDosSeekError;
    case EIO:
      return kDosWriteFault;
    case EAGAIN:
    case EDEADLK:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace kelvane::os
