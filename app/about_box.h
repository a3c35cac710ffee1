// TAboutBox: the fixed-size "About Kelvane" dialog with the program's icon,
// name and version, and the figures of the moment it was shown: the number
// of records and the width, height and colour depth of the picture shown.
// It is shown without being modal; OK hides it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvane::app {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* Label6 = nullptr;   // number of records
  QLabel* FWidth = nullptr;   // image width
  QLabel* FHeight = nullptr;  // image height
  QLabel* FBits = nullptr;    // bits per pixel
  QPushButton* OKButton = nullptr;

  void OKButtonClick();
};

}  // namespace kelvane::app
