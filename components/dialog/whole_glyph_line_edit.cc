#include "components/dialog/whole_glyph_line_edit.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <cmath>

namespace kelvane {
namespace {

// The line edit's cursor rectangle begins this many pixels left of the
// caret's position in the text line.
constexpr int kCursorRectLead = 5;

}  // namespace

void WholeGlyphLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (hasSelectedText()) PaintMarksAboveTheLine();
}

void WholeGlyphLineEdit::PaintMarksAboveTheLine() {
  const QString shown = displayText();
  // The same line as the edit lays out: its text, font and options.
  QTextLayout layout(shown, font());
  QTextOption option;
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;

  // Where the edit draws the line: its cursor rectangle stands at the
  // caret, at the top of the line box.
  const QRect caret = cursorRect();
  const QPointF origin(caret.x() + kCursorRectLead - std::lround(line.cursorToX(cursorPosition())),
                       caret.y());
  const double ink_top =
      origin.y() + line.ascent() + QFontMetricsF(font()).tightBoundingRect(shown).top();
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  const QRect contents = style()
                             ->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                             .marginsRemoved(textMargins());
  // Hinting may lift a mark a pixel above the outline's top.
  const double strip_top = std::max<double>(std::floor(ink_top) - 1, contents.top());
  if (strip_top >= origin.y()) return;  // every letter is inside the line box
  const QRectF strip(contents.left(), strip_top, contents.width(), origin.y() - strip_top);

  const double from = origin.x() + line.cursorToX(selectionStart());
  const double to = origin.x() + line.cursorToX(selectionEnd());
  const QRectF selected =
      QRectF(std::min(from, to), strip.top(), std::abs(to - from), strip.height()) & strip;

  QPainter p(this);
  p.setClipRect(strip);
  // Outside the selection the edit's own background is painted already.
  QPainterPath outside, inside;
  outside.addRect(strip);
  inside.addRect(selected);
  p.save();
  p.setClipPath(outside.subtracted(inside), Qt::IntersectClip);
  p.setPen(palette().color(QPalette::Text));
  layout.draw(&p, origin);
  p.restore();
  // The selection reaches up to the marks.
  p.fillRect(selected, palette().brush(QPalette::Highlight));
  p.setClipRect(selected, Qt::IntersectClip);
  p.setPen(palette().color(QPalette::HighlightedText));
  layout.draw(&p, origin);
}

}  // namespace kelvane
