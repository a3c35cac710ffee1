#include "app/import_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/modal_seam.h"
#include "app/picture_files.h"

namespace kelvane::app {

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
  if (AnswerForTest(q, &answer)) return {answer.files, answer.category};

  QDialog dialog(parent);
  dialog.setObjectName("ImportDialog");
  dialog.setWindowTitle(q.caption);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(q.text + (one ? ": add it?" : ": choose those to add."), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(160, 120));
  list->setResizeMode(QListView::Adjust);
  list->setMinimumSize(560, 320);
  for (const QString& f : offered) {
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(ThumbnailOf(f, QSize(160, 120)))),
                                     QFileInfo(f).fileName(), list);
    item->setData(Qt::UserRole, f);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(list, 1);
  auto* category = new QComboBox(&dialog);
  category->addItems(categories);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Catagory", &dialog));
  row->addWidget(category, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return {};
  ImportChoice choice;
  choice.category = category->currentText();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked)
      choice.files << list->item(i)->data(Qt::UserRole).toString();
  return choice;
}

}  // namespace kelvane::app
