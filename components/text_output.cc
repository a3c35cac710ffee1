/*
 * Keeps the one output device and appends written text to each copy that is on.
 */
#include "components/text_output.h"

#include <cstdio>

namespace kelvane {

TextOutputDevice& TextOutput() {
  static TextOutputDevice device;
  return device;
}

void AttachTextOutput() {
  TextOutput() = TextOutputDevice();
}

void WriteText(std::string_view text) {
  TextOutputDevice& d = TextOutput();
  if (d.ToScreen) d.Screen.append(text);
  if (d.ToPrinter) d.Printer.append(text);
  if (d.ToAlternate && !d.AlternateFile.empty()) {
    // Opened and closed for each write; when the file cannot be opened, this copy is skipped
    // silently.
    if (std::FILE* f = std::fopen(d.AlternateFile.c_str(), "ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace kelvane
