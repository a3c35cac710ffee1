// Where the window keeps its pictures. In order: the folder given on the
// command line (--pictures), the folder chosen in the window (its setting),
// the program's own folder. When none is given and the program's own folder
// cannot be written (a program installed in /usr/local/bin), the pictures
// go beside the log, and the user is told once.
#pragma once

#include <string>

namespace kelvane::logbook {

struct PictureFolderInputs {
  std::string command_line;  // --pictures; empty when not given
  std::string setting;       // the window's setting; empty when not set
  std::string program_dir;   // the program's own folder
  std::string log_dir;       // the folder of the log
};

struct PictureFolder {
  std::string dir;          // with a trailing "/"
  bool beside_log = false;  // the fallback was taken
};

PictureFolder ChoosePictureFolder(const PictureFolderInputs& in);

// `dir` with one trailing "/".
std::string WithSlash(std::string dir);

}  // namespace kelvane::logbook
