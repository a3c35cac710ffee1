// The choice of pictures to import: thumbnails of the pictures offered, each
// with a check box (all checked at first), and the category the new records
// get. Asked through the modal seam (ModalKind::kImportChoice, the offered
// files in `choices`), so tests answer it like any box.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelvane::app {

struct ImportChoice {
  QStringList files;  // empty: Cancel
  QString category;
};

ImportChoice AskImportChoice(QWidget* parent, const QStringList& offered,
                             const QStringList& categories);

}  // namespace kelvane::app
