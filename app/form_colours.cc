/*
 * Builds the form's two colour sets and the night palette as plain values, with no state kept
 * between calls. DayColours and NightColours must both set every field of FormColours, since a
 * QColor left out stays invalid. NightPalette covers what is painted by palette role instead.
 */
#include "app/form_colours.h"

namespace kelvane::app {

FormColours DayColours() {
  FormColours c;
  c.panel = QColor(0, 0, 128);  // navy
  c.panel_text = Qt::white;
  c.edit = QColor(192, 192, 192);  // silver
  c.edit_focused = QColor(255, 250, 205);
  c.edit_text = QColor(0, 0, 255);
  c.name = QColor(192, 192, 192);
  c.name_text = Qt::red;
  c.count_text = Qt::red;
  c.picture = QColor(192, 192, 192);
  return c;
}

// The focused edit stays a yellowish tone apart from the grey of the others, so the focus still
// shows. The picture area is darker than the edits here, while by day both are the same silver.
FormColours NightColours() {
  FormColours c;
  c.panel = QColor(10, 10, 52);
  c.panel_text = QColor(200, 200, 215);
  c.edit = QColor(46, 46, 54);
  c.edit_focused = QColor(78, 72, 30);
  c.edit_text = QColor(130, 170, 255);
  c.name = QColor(46, 46, 54);
  c.name_text = QColor(255, 110, 110);
  c.count_text = QColor(255, 110, 110);
  c.picture = QColor(28, 28, 32);
  return c;
}

QPalette NightPalette() {
  QPalette p;
  const QColor window(36, 36, 40), text(215, 215, 220), base(24, 24, 28), button(52, 52, 58);
  // Without a colour group, setColor sets the role for the active, inactive and disabled states
  // alike.
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(32, 32, 38));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(60, 90, 160));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, button);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(140, 140, 150));
  // Links (the help's contents) light enough to read on the dark base.
  p.setColor(QPalette::Link, QColor(130, 170, 255));
  p.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
  // The bevel shades step down around the button's 52: 80 and 64 above it, 44 and 20 below.
  p.setColor(QPalette::Light, QColor(80, 80, 88));
  p.setColor(QPalette::Midlight, QColor(64, 64, 70));
  p.setColor(QPalette::Mid, QColor(44, 44, 50));
  p.setColor(QPalette::Dark, QColor(20, 20, 24));
  p.setColor(QPalette::Shadow, Qt::black);
  // These must follow the general calls for the same roles, which would otherwise overwrite the
  // greyed text.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 118));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 118));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 118));
  return p;
}

}  // namespace kelvane::app
