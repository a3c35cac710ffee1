// The choice of pictures to import: thumbnails of the pictures offered, each
// with a check box (all checked at first), and the category the new records
// get. Asked through the modal seam (ModalKind::kImportChoice, the offered
// files in `choices`), so tests answer it like any box.
//
// The thumbnails are decoded on threads of their own while the dialog is
// already shown (a blank stands in meanwhile): a folder of large pictures
// never holds up the window.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QImage;
class QListWidget;
class QThreadPool;
class QWidget;

namespace kelvane::app {

struct ImportChoice {
  QStringList files;  // empty: Cancel
  QString category;
};

ImportChoice AskImportChoice(QWidget* parent, const QStringList& offered,
                             const QStringList& categories);

class ImportChoiceDialog : public QDialog {
  Q_OBJECT
 public:
  ImportChoiceDialog(QWidget* parent, const QString& text, const QStringList& offered,
                     const QStringList& categories);
  ~ImportChoiceDialog() override;

  QListWidget* List() const { return list_; }
  // Thumbnails still being decoded.
  int Pending() const { return pending_; }
  // What is checked, and the category chosen.
  ImportChoice Choice() const;

 private:
  void Decoded(int row, const QImage& image);

  QListWidget* list_;
  QComboBox* category_;
  QThreadPool* pool_;
  int pending_ = 0;
};

}  // namespace kelvane::app
