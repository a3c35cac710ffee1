/*
 * Asks which of the offered pictures to add and under which category. The dialog opens at once
 * with a checked item and a blank icon per file, while a thread pool decodes the thumbnails. Each
 * result is queued back to the dialog's thread and reaches Decoded() with the row it belongs to.
 * Choice() reads the answer from the widgets, so it must be called while the dialog still exists.
 */
#include "app/import_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

#include "app/modal_seam.h"
#include "app/picture_files.h"

namespace kelvane::app {
namespace {

const QSize kChoiceThumbnail(160, 120);

}  // namespace

ImportChoice AskImportChoice(QWidget* parent, const QStringList& offered,
                             const QStringList& categories) {
  OwnDialogScope scope;
  ModalQuestion q;
  q.kind = ModalKind::kImportChoice;
  q.caption = "Import Pictures";
  const bool one = offered.size() == 1;
  q.text = one ? QString("1 picture not yet in the log")
               : QString("%1 pictures not yet in the log").arg(offered.size());
  q.choices = offered;
  ModalAnswer answer;
  // An answer supplied by a test is returned before any dialog is built.
  if (AnswerForTest(q, &answer)) return {answer.files, answer.category};

  ImportChoiceDialog dialog(parent, q.text + (one ? ": add it?" : ": choose those to add."),
                            offered, categories);
  // Cancelling gives a default ImportChoice, with no files in it.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Choice();
}

ImportChoiceDialog::ImportChoiceDialog(QWidget* parent, const QString& text,
                                       const QStringList& offered, const QStringList& categories)
    : QDialog(parent), pool_(new QThreadPool(this)) {
  setObjectName("ImportDialog");
  setWindowTitle("Import Pictures");
  // Decoding takes the cores the window does not need.
  pool_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(text, this));
  list_ = new QListWidget(this);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(kChoiceThumbnail);
  list_->setResizeMode(QListView::Adjust);
  list_->setMinimumSize(560, 320);
  QPixmap blank(kChoiceThumbnail);
  blank.fill(QColor(64, 72, 80));
  for (const QString& f : offered) {
    auto* item = new QListWidgetItem(QIcon(blank), QFileInfo(f).fileName(), list_);
    // The label shows the bare file name, so the path as offered is kept with the item for
    // Choice() to return.
    item->setData(Qt::UserRole, f);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // The row can stand for the item in the queued result because this dialog only appends to the
    // list and does not sort it or remove from it.
    int row = list_->count() - 1;
    QPointer<ImportChoiceDialog> self(this);
    ++pending_;
    pool_->start([self, row, f] {
      // Decoded to a QImage, which a worker thread may create; the QPixmap is made in Decoded(),
      // on the dialog's thread.
      QImage image = ThumbnailOf(f, kChoiceThumbnail);
      QMetaObject::invokeMethod(self, [self, row, image] {
        if (self) self->Decoded(row, image);
      });
    });
  }
  layout->addWidget(list_, 1);
  category_ = new QComboBox(this);
  category_->addItems(categories);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Catagory", this));
  row->addWidget(category_, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

ImportChoiceDialog::~ImportChoiceDialog() {
  // Closing early drops the pictures not yet started; only the decodes already running are waited
  // for.
  pool_->clear();
  pool_->waitForDone();
}

void ImportChoiceDialog::Decoded(int row, const QImage& image) {
  // Counted down before the image is looked at, so pending_ reaches zero even when some pictures
  // cannot be decoded.
  --pending_;
  // A picture that cannot be decoded keeps its blank.
  if (!image.isNull()) list_->item(row)->setIcon(QIcon(QPixmap::fromImage(image)));
}

ImportChoice ImportChoiceDialog::Choice() const {
  ImportChoice choice;
  choice.category = category_->currentText();
  // Files come out in the order they were offered; with every box cleared the list is empty though
  // a category is still set.
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked)
      choice.files << list_->item(i)->data(Qt::UserRole).toString();
  return choice;
}

}  // namespace kelvane::app
