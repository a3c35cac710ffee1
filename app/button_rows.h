// Equal buttons in rows: as many in a row as the width holds, and the
// rows as even as they can be, so that no button is left alone under full
// rows (17 buttons with room for 8 in a row make rows of 6, 6 and 5; with
// room for 9, rows of 9 and 8). The rows start at the left, so the buttons
// stand in columns, and the block of them is centred in the width.
#pragma once

#include <QLayout>
#include <QList>
#include <QSize>
#include <vector>

namespace kelvane::app {

// The length of each row for `count` buttons when a row holds at most
// `fit` of them (at least 1): as few rows as that allows, their lengths
// differing by one at most, the longer rows first.
std::vector<int> ButtonRowLengths(int count, int fit);

// A layout of buttons of one size laid out by ButtonRowLengths. Its
// narrowest width holds `fewest` buttons in a row; a wider one takes more
// in a row, and so fewer rows (its height follows its width).
class ButtonRowsLayout : public QLayout {
 public:
  ButtonRowsLayout(QWidget* parent, QSize button, int fewest, int spacing);
  ~ButtonRowsLayout() override;

  // The button's place among the others (a position past the end appends).
  void InsertWidget(int position, QWidget* button);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect& rect) override;

 private:
  // How many buttons a row of `width` pixels holds (at least `fewest_`).
  int FitIn(int width) const;
  QSize BlockSize(const std::vector<int>& rows) const;

  QList<QLayoutItem*> items_;
  QSize button_;
  int fewest_;
};

}  // namespace kelvane::app
