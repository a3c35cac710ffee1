/*
 * Turns the command line's two folder options into at most one message, testing the log's folder
 * first and the picture folder only when that one passes.
 */
#include "app/command_folders.h"

#include <QFileInfo>
#include <QString>

namespace kelvane::app {
namespace {

std::string FolderError(const std::string& dir, const char* what, const char* option) {
  // An empty path passes as an option not given.
  if (dir.empty()) return {};
  QFileInfo info(QString::fromStdString(dir));
  if (info.isDir()) return {};
  // Something other than a folder has this name, so the message also tells which option named it.
  if (info.exists())
    return "kelvane: " + dir + " is not a folder (" + option + " names the " + what + ")";
  return "kelvane: the " + std::string(what) + " " + dir + " does not exist";
}

}  // namespace

std::string CommandLineFolderError(const logbook::CommandLine& line) {
  std::string error = FolderError(line.log_dir, "folder of the log", "--log");
  if (error.empty()) error = FolderError(line.pictures_dir, "picture folder", "--pictures");
  return error;
}

}  // namespace kelvane::app
