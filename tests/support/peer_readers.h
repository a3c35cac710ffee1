// Other programs that read and write dBASE files, run as black boxes to
// check that files pass between them and Kelvane: python3-dbf (through
// Debian's /usr/bin/python3, which can import it) and GDAL's ogrinfo and
// ogr2ogr.
#pragma once

#include <string>

namespace kelvane::testing {

// Runs `command` through the shell in `dir`; its standard output and error
// go to *out. True when it exited with 0.
bool RunInDir(const std::string& dir, const std::string& command, std::string* out);

// Writes `script` to dir/script.py and runs it with /usr/bin/python3.
bool RunPython(const std::string& dir, const std::string& script, std::string* out);

bool PythonDbfAvailable();
bool GdalAvailable();  // ogrinfo and ogr2ogr

}  // namespace kelvane::testing
