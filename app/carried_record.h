// The window's side of pictures that carry their record (see
// logbook/picture_metadata.h): the current record as its picture carries
// it, writing it into the picture after a post, and offering a picture's
// data for the empty fields of a record (Find File Name).
#pragma once

#include <QString>
#include <string>

#include "logbook/picture_metadata.h"

class QWidget;

namespace kelvane {
class TTzDbf;
}

namespace kelvane::app {

// The current record image's call, name, QTH, country, category and remarks.
logbook::CarriedRecord CarriedOfCurrent(TTzDbf& log);

// Writes the current record into its picture file in `picture_dir`
// (through the OS seam, the file replaced whole). False when the record
// has no picture there, or its format holds no metadata.
bool CarryCurrentRecord(TTzDbf& log, const QString& picture_dir);

// When the picture `file` carries data for fields of the current record
// that are empty, asks whether to fill them, and on Yes sets them in the
// record image (the caller writes the record). Returns how many were set.
int OfferCarriedFields(QWidget* parent, TTzDbf& log, const QString& file);

}  // namespace kelvane::app
