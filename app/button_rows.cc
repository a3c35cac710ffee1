/*
 * Splits equal buttons into even rows and places them. ButtonRowLengths does the division, FitIn
 * turns a width into a number of buttons per row, and BlockSize turns the rows into pixels.
 * heightForWidth and setGeometry take the same path through these three, so the height promised
 * for a width is the height the placed rows need. The layout owns the items in items_, not the
 * buttons they wrap.
 */
#include "app/button_rows.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace kelvane::app {

std::vector<int> ButtonRowLengths(int count, int fit) {
  std::vector<int> rows;
  if (count <= 0) return rows;
  fit = std::max(1, fit);
  // Rounds up: 17 buttons with a fit of 8 give (17 + 7) / 8 = 3 rows of 17 / 3 = 5, and the
  // remainder 2 is the number of rows that take one more: 6, 6, 5.
  const int row_count = (count + fit - 1) / fit;
  const int shorter = count / row_count;
  const int longer_rows = count % row_count;
  for (int r = 0; r < row_count; ++r) rows.push_back(r < longer_rows ? shorter + 1 : shorter);
  return rows;
}

ButtonRowsLayout::ButtonRowsLayout(QWidget* parent, QSize button, int fewest, int spacing)
    : QLayout(parent), button_(button), fewest_(std::max(1, fewest)) {
  setSpacing(spacing);
  setContentsMargins(0, 0, 0, 0);
}

ButtonRowsLayout::~ButtonRowsLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ButtonRowsLayout::InsertWidget(int position, QWidget* button) {
  addChildWidget(button);
  items_.insert(std::clamp(position, 0, count()), new QWidgetItem(button));
  invalidate();
}

void ButtonRowsLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* ButtonRowsLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[index] : nullptr;
}

QLayoutItem* ButtonRowsLayout::takeAt(int index) {
  return index >= 0 && index < count() ? items_.takeAt(index) : nullptr;
}

int ButtonRowsLayout::FitIn(int width) const {
  const QMargins m = contentsMargins();
  const int room = width - m.left() - m.right();
  // A row of n buttons has n - 1 gaps, so one gap is added to the room before dividing: buttons 20
  // wide with spacing 5 fit 75 / 25 = 3 times in 70 pixels.
  return std::max(fewest_, (room + spacing()) / (button_.width() + spacing()));
}

QSize ButtonRowsLayout::BlockSize(const std::vector<int>& rows) const {
  if (rows.empty()) return {0, 0};
  const int across = *std::max_element(rows.begin(), rows.end());
  const int down = static_cast<int>(rows.size());
  const QMargins m = contentsMargins();
  return {across * button_.width() + (across - 1) * spacing() + m.left() + m.right(),
          down * button_.height() + (down - 1) * spacing() + m.top() + m.bottom()};
}

QSize ButtonRowsLayout::minimumSize() const {
  return BlockSize(ButtonRowLengths(count(), fewest_));
}

QSize ButtonRowsLayout::sizeHint() const {
  return minimumSize();
}

int ButtonRowsLayout::heightForWidth(int width) const {
  return BlockSize(ButtonRowLengths(count(), FitIn(width))).height();
}

void ButtonRowsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const std::vector<int> rows = ButtonRowLengths(count(), FitIn(rect.width()));
  const QSize block = BlockSize(rows);
  const QMargins m = contentsMargins();
  // A rect narrower than the block starts it at the left edge, not outside. The block's width
  // includes the margins, so the left one is added after centring.
  const int left = rect.x() + std::max(0, (rect.width() - block.width()) / 2) + m.left();
  int index = 0;
  int y = rect.y() + m.top();
  for (int length : rows) {
    for (int column = 0; column < length; ++column, ++index) {
      const int x = left + column * (button_.width() + spacing());
      items_[index]->setGeometry(QRect(QPoint(x, y), button_));
    }
    y += button_.height() + spacing();
  }
}

}  // namespace kelvane::app
