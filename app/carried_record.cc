/*
 * Moves six text fields between the log's current record and the metadata inside its picture file.
 * One table, kCarried, pairs each log field with its member of CarriedRecord and drives both
 * reading and filling. Log text passes through FieldUtf8, so it is compared and embedded as UTF-8
 * without padding; filling converts back to code page 437.
 */
#include "app/carried_record.h"

#include <QFileInfo>

#include "app/cp437.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/picture_files.h"
#include "components/tz_dbf.h"
#include "logbook/file_output.h"

namespace kelvane::app {
namespace {

const struct {
  const char* field;
  const char* caption;
  std::string logbook::CarriedRecord::*value;
} kCarried[] = {{"CALL", "Call", &logbook::CarriedRecord::call},
                {"NAME", "Name", &logbook::CarriedRecord::name},
                {"QTH", "QTH", &logbook::CarriedRecord::qth},
                {"COUNTRY", "Country", &logbook::CarriedRecord::country},
                {"CAT", "Catagory", &logbook::CarriedRecord::category},
                {"REM", "Remarks", &logbook::CarriedRecord::remarks}};

// Character fields are padded with blanks to their width; without the trim a blank field would not
// count as empty.
std::string FieldUtf8(TTzDbf& log, const char* field) {
  std::string bytes = log.GetField(field);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return FromCp437(bytes).toStdString();
}

}  // namespace

logbook::CarriedRecord CarriedOfCurrent(TTzDbf& log) {
  logbook::CarriedRecord r;
  for (const auto& c : kCarried) r.*c.value = FieldUtf8(log, c.field);
  return r;
}

bool CarryCurrentRecord(TTzDbf& log, const QString& picture_dir) {
  if (log.RecCount() == 0 || log.dEOF()) return false;
  QString path = PicturePath(picture_dir, QString::fromStdString(FieldUtf8(log, "PIXNAME")));
  if (path.isEmpty()) return false;
  std::string bytes;
  if (logbook::ReadWholeFile(path.toStdString(), &bytes) != 0) return false;
  logbook::CarriedRecord now = CarriedOfCurrent(log), before;
  bool carries = logbook::ReadCarriedRecord(bytes, &before);
  now.original = before.original;  // the file it was imported from stays
  // A field added to kCarried needs a comparison here too, or a change in it alone would count as
  // carried already.
  if (carries && before.call == now.call && before.name == now.name && before.qth == now.qth &&
      before.country == now.country && before.category == now.category &&
      before.remarks == now.remarks)
    return true;  // carried already
  // Changes only the bytes in memory, so when the format is refused the file on disk stays as it
  // was.
  if (!logbook::EmbedRecord(&bytes, now)) return false;
  return logbook::WriteWholeFile(path.toStdString(), bytes) == 0;
}

int OfferCarriedFields(QWidget* parent, TTzDbf& log, const QString& file) {
  std::string bytes;
  logbook::CarriedRecord carried;
  if (logbook::ReadWholeFile(file.toStdString(), &bytes) != 0 ||
      !logbook::ReadCarriedRecord(bytes, &carried))
    return 0;
  struct Fill {
    const char* field;
    std::string cp437;
  };
  std::vector<Fill> fills;
  QString lines;
  // A value is offered only when the picture has it, the record's field is blank and code page 437
  // can hold it. With CALL filled, NAME blank and both carried, only Name is listed and Yes
  // returns 1.
  for (const auto& c : kCarried) {
    QString text = QString::fromStdString(carried.*c.value);
    std::string cp437;
    if (text.isEmpty() || !FieldUtf8(log, c.field).empty() || !ToCp437(text, cp437)) continue;
    // The category list takes only its own words.
    if (std::string(c.field) == "CAT" && !TForm1::CategoryWords().contains(text)) continue;
    fills.push_back({c.field, cp437});
    // Both values go into one arg call, so a percent sign with a digit in the carried text is not
    // taken for a place marker.
    lines += QString("\n%1: %2").arg(c.caption, text);
  }
  if (fills.empty()) return 0;
  if (AskMessage(parent, QMessageBox::Question, "Kelvane",
                 QString("The picture %1 carries station data for the empty fields of this "
                         "record:%2\n\nFill them in?")
                     .arg(QFileInfo(file).fileName(), lines),
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return 0;
  for (const Fill& f : fills) log.SetCField(f.field, f.cp437);
  return static_cast<int>(fills.size());
}

}  // namespace kelvane::app
