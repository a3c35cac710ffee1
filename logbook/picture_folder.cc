/*
 * Picks the first folder that qualifies and gives it a trailing slash, so a file name can be
 * appended directly.
 */
#include "logbook/picture_folder.h"

#include "logbook/file_output.h"

namespace kelvane::logbook {

std::string WithSlash(std::string dir) {
  // back() needs a non-empty string, so empty() is tested first.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

PictureFolder ChoosePictureFolder(const PictureFolderInputs& in) {
  if (!in.command_line.empty()) return {WithSlash(in.command_line), false};
  if (!in.setting.empty()) return {WithSlash(in.setting), false};
  if (DirectoryWritable(in.program_dir)) return {WithSlash(in.program_dir), false};
  return {WithSlash(in.log_dir), true};
}

}  // namespace kelvane::logbook
