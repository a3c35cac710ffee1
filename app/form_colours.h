// The colours of the logbook's form by day and in the night view: the
// navy panel with white labels, silver edits with blue text, the red
// picture name and record count, the silver picture area. The night view
// keeps each one's role and hue, darkened for a dark radio shack.
#pragma once

#include <QColor>
#include <QPalette>

namespace kelvane::app {

struct FormColours {
  QColor panel, panel_text;              // the upper panel and its labels
  QColor edit, edit_focused, edit_text;  // the edit boxes
  QColor name, name_text;                // the picture's name (Label16)
  QColor count_text;                     // the record count (Label8)
  QColor picture;                        // the picture area
};

FormColours DayColours();
FormColours NightColours();
// The window's own palette in the night view (dark, light text).
QPalette NightPalette();

}  // namespace kelvane::app
