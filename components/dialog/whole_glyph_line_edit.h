// A one-line edit whose selected text shows whole letters.
//
// While a line edit has a selection it clips its text to the font's line
// box (ascent plus descent). At the small sizes of the forms the marks
// above capitals (the dots of Ü, Ä and Ö, the accent of É) stand one or two
// pixels above the font's ascent, so they vanish from the whole line the
// moment any of it is selected. This edit paints the strip between the top
// of its letters and the line box again: the selection's colours over the
// selected part, the text's colour elsewhere.
#pragma once

#include <QLineEdit>

namespace kelvane {

class WholeGlyphLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit WholeGlyphLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintMarksAboveTheLine();
};

}  // namespace kelvane
