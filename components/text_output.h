// The engine's standard text output: a device that could copy text to the
// screen, to an alternate file and to the printer. In this system all three
// copies are off, so text written through it goes nowhere; the device is
// attached at start-up so that nothing the engine writes reaches the
// process's standard output.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

struct TextOutputDevice {
  bool ToScreen = false;
  bool ToAlternate = false;
  bool ToPrinter = false;
  std::string AlternateFile;  // used only when ToAlternate is on
  // Bytes written while a copy was on, per copy (kept for the screen and
  // the printer, which this system never shows).
  std::string Screen, Printer;
};

// Attaches the device with every copy off (start-up).
void AttachTextOutput();
TextOutputDevice& TextOutput();
// Writes text through the device: each copy that is on receives it.
void WriteText(std::string_view text);

}  // namespace kelvane
