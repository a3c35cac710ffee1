/*
 * Shell commands run through a pipe or std::system, and each result is reduced to whether the exit
 * status was zero.
 */
#include "tests/support/peer_readers.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace kelvane::testing {

bool RunInDir(const std::string& dir, const std::string& command, std::string* out) {
  FILE* p = ::popen(("cd '" + dir + "' && " + command + " 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[512];
  out->clear();
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out->append(buf, n);
  // The loop above drains the pipe to end of file first, so the child can't block on a full pipe
  // while pclose waits for it.
  return ::pclose(p) == 0;
}

bool RunPython(const std::string& dir, const std::string& script, std::string* out) {
  WriteFileBytes(dir + "/script.py", script);
  return RunInDir(dir, "/usr/bin/python3 script.py", out);
}

bool PythonDbfAvailable() {
  // A missing interpreter also gives a nonzero status, 127 from the shell, hence false.
  return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
}

bool GdalAvailable() {
  return std::system("ogrinfo --version >/dev/null 2>&1 && ogr2ogr --version >/dev/null 2>&1") == 0;
}

}  // namespace kelvane::testing
