// How whole the marks above capitals (the dots of Ü, the accent of É) are
// in a painted line edit, read from its pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <cstdlib>
#include <vector>

namespace kelvane::testing {

// Ink: a pixel that is none of the background colours (the box's base,
// the selection's highlight).
inline bool IsInk(QRgb pixel, const std::vector<QColor>& backgrounds) {
  for (const QColor& b : backgrounds) {
    int distance = std::abs(qRed(pixel) - b.red()) + std::abs(qGreen(pixel) - b.green()) +
                   std::abs(qBlue(pixel) - b.blue());
    if (distance < 40) return false;
  }
  return true;
}

// The box's inside as painted, without its frame.
inline QImage Painted(QLineEdit* edit) {
  constexpr int kFrame = 3;
  QImage all = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return all.copy(kFrame, 0, all.width() - 2 * kFrame, all.height());
}

// The rows that hold only marks: ink in `marked` and none in `plain`, the
// same letters without their marks, both painted with nothing selected.
inline std::vector<int> MarkRows(const QImage& marked, const QImage& plain,
                                 const std::vector<QColor>& backgrounds) {
  std::vector<int> rows;
  for (int y = 0; y < marked.height() && y < plain.height(); ++y) {
    bool in_marked = false, in_plain = false;
    for (int x = 0; x < marked.width() && x < plain.width(); ++x) {
      in_marked = in_marked || IsInk(marked.pixel(x, y), backgrounds);
      in_plain = in_plain || IsInk(plain.pixel(x, y), backgrounds);
    }
    if (in_marked && !in_plain) rows.push_back(y);
  }
  return rows;
}

// The share of the marks' ink of `reference` (nothing selected) that
// `shown` has at the same pixels; -1 when the reference has no marks.
inline double MarkCoverage(const QImage& shown, const QImage& reference,
                           const std::vector<int>& rows, const std::vector<QColor>& backgrounds) {
  int ink = 0, kept = 0;
  for (int y : rows) {
    for (int x = 0; x < reference.width() && x < shown.width(); ++x) {
      if (!IsInk(reference.pixel(x, y), backgrounds)) continue;
      ++ink;
      if (IsInk(shown.pixel(x, y), backgrounds)) ++kept;
    }
  }
  return ink == 0 ? -1 : static_cast<double>(kept) / ink;
}

}  // namespace kelvane::testing
