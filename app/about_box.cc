/*
 * Builds a small dialog whose upper frame holds the program icon and fixed text and whose lower
 * frame holds four figures. The constructor only puts "0" into the figures; they are public labels
 * for other code to fill. OK hides the dialog instead of destroying it, so one object can be shown
 * again and again.
 */
#include "app/about_box.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/pictures.h"

namespace kelvane::app {
namespace {

// The object name lets findChild and style sheets reach the label; the parent owns it, so nothing
// here deletes it.
QLabel* Named(const QString& name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About Kelvane");
  setModal(false);
  setWindowIcon(ProgramIcon());

  auto* outer = new QVBoxLayout(this);
  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::StyledPanel);
  auto* top_layout = new QHBoxLayout(top);
  auto* icon = Named("ProgramIcon", "", top);
  icon->setPixmap(QPixmap::fromImage(ProgramIconImage(64)));
  top_layout->addWidget(icon, 0, Qt::AlignTop);

  auto* info = new QGridLayout;
  QFont bold = font();
  bold.setBold(true);
  auto* product_head = Named("ProductNameHead", "Product Name", top);
  auto* product = Named("ProductName", "Kelvane", top);
  QFont big = bold;
  big.setPointSize(bold.pointSize() + 4);
  product->setFont(big);
  auto* version_head = Named("VersionHead", "Version", top);
  auto* version = Named("Version", "Version 1.0", top);
  auto* maker_head = Named("CopyrightHead", "Made by", top);
  auto* maker = Named(
      "Copyright", "The Kelvane developers, for radio amateurs\nwho keep their SSTV pictures", top);
  auto* comments = Named("Comments",
                         "A logbook of slow-scan television pictures on its own\n"
                         "dBASE-compatible database engine.",
                         top);
  info->addWidget(product_head, 0, 0);
  info->addWidget(product, 0, 1);
  info->addWidget(version_head, 1, 0);
  info->addWidget(version, 1, 1);
  info->addWidget(maker_head, 2, 0, Qt::AlignTop);
  info->addWidget(maker, 2, 1);
  info->addWidget(comments, 3, 0, 1, 2);
  top_layout->addLayout(info, 1);
  outer->addWidget(top);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* figures = new QGridLayout(panel);
  Label6 = Named("Label6", "0", panel);
  FWidth = Named("FWidth", "0", panel);
  FHeight = Named("FHeight", "0", panel);
  FBits = Named("FBits", "0", panel);
  // Built after the four labels exist, because each row copies the label's pointer; the rows
  // appear in the grid in this order.
  const struct {
    const char* caption;
    QLabel* value;
  } rows[] = {{"Number of Records ", Label6},
              {"Image Width", FWidth},
              {"Image Height", FHeight},
              {"Bits per Pixel", FBits}};
  int r = 0;
  for (const auto& row : rows) {
    figures->addWidget(new QLabel(row.caption, panel), r, 0);
    row.value->setFont(bold);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(row.value, r, 1);
    ++r;
  }
  outer->addWidget(panel);

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  outer->addWidget(OKButton, 0, Qt::AlignHCenter);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  // The layout keeps the dialog at its size hint, so longer figures widen it and the user cannot
  // resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  // Works on the final size, so it has to follow adjustSize. On a 1920 by 1080 area at 0,0 the
  // centre is 959,539; a 400 by 300 dialog has its own at 199,149, so it is moved to 760,390.
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::OKButtonClick() {
  hide();
}

}  // namespace kelvane::app
