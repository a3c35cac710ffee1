// Where a record's picture file is: the name as the record stores it, in
// the picture directory, found as written or else under a name differing
// only in letter case (pictures copied from DOS arrive in capitals, those
// saved here keep the case the user typed).
#pragma once

#include <QString>

namespace kelvane::app {

// The full path of the picture `name` in `dir`; empty when there is no
// such file (or the name is blank).
QString FindPictureFile(const QString& dir, const QString& name);

}  // namespace kelvane::app
