// Typing that was not posted when the program was asked to stop (a
// logout's SIGTERM, a lost terminal's SIGHUP). No one may be there to
// answer "Post the changes?", so the window keeps the typing as a draft in
// its settings, naming the log and the record, and offers it back at the
// next start: typed into the form again with "Post the changes?", or, when
// its record has gone meanwhile, as a new record.
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "app/cp437.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/window_settings.h"
#include "components/data_set.h"
#include "components/field.h"
#include "components/tz_dbf.h"

namespace kelvane::app {
namespace {

// The log's fields with the captions of the form, in the form's order.
const struct {
  const char* name;
  const char* caption;
} kDraftFields[] = {{"call", "Call"},    {"cat", "Catagory"},    {"name", "Name"},
                    {"qth", "QTH"},      {"country", "Country"}, {"email", "Email"},
                    {"hpage", "H-Page"}, {"rem", "Remarks"},     {"pixname", "File Name"}};

QString FieldText(TTzDataSet* ds, const char* name) {
  TTzField* f = ds->FindField(name);
  if (!f) return {};
  std::string bytes = f->AsText();
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return FromCp437(bytes);
}

QString CaptionOf(const QString& name) {
  for (const auto& f : kDraftFields)
    if (name == f.name) return f.caption;
  return name;
}

QString DraftLines(const TypingDraft& draft) {
  QString lines;
  for (const auto& [name, text] : draft.fields)
    lines += QString("\n%1: %2").arg(CaptionOf(name), text);
  return lines;
}

bool SameFile(const QString& a, const QString& b) {
  return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString TForm1::LogFile() const {
  return QDir(LogDir).absoluteFilePath("vestra.dbf");
}

void TForm1::KeepTypingAsDraft() {
  if (!HasUnpostedTyping()) return;
  TTzDataSet* ds = log_table_->DataSet();
  TypingDraft draft;
  draft.log = LogFile();
  const bool on_record = ds->State() == dsEdit && log_table_->RecCount() > 0 && !log_table_->dEOF();
  draft.recno = on_record ? log_table_->RecNo() : 0;
  std::vector<QString> typed;
  for (const auto& f : kDraftFields) typed.push_back(FieldText(ds, f.name));
  ds->Cancel();  // the record as the log holds it
  for (size_t i = 0; i < typed.size(); ++i) {
    QString before = on_record ? FieldText(ds, kDraftFields[i].name) : QString();
    if (typed[i] != before) draft.fields.emplace_back(kDraftFields[i].name, typed[i]);
  }
  draft.call = on_record ? FieldText(ds, "call") : QString();
  if (!draft.fields.empty()) view_settings_->SetDraft(draft);
}

void TForm1::OfferDraftOnce() {
  if (draft_offered_) return;
  draft_offered_ = true;
  // Once the event that showed the window is handled.
  QTimer::singleShot(0, this, &TForm1::OfferDraft);
}

void TForm1::FillFromDraft(const TypingDraft& draft) {
  TTzDataSet* ds = log_table_->DataSet();
  for (const auto& [name, text] : draft.fields) {
    std::string bytes;
    TTzField* f = ds->FindField(name.toStdString());
    if (f && ToCp437(text, bytes)) f->SetText(bytes);
  }
}

void TForm1::OfferDraft() {
  TypingDraft draft = view_settings_->Draft();
  if (draft.fields.empty() || !SameFile(draft.log, LogFile())) return;
  view_settings_->ClearDraft();
  TTzDataSet* ds = log_table_->DataSet();
  bool there = false;
  if (draft.recno > 0 && draft.recno <= log_table_->RecCount()) {
    log_table_->Go(draft.recno);
    there = !log_table_->Deleted() && FieldText(ds, "call") == draft.call;
    if (!there) log_table_->GoTop();
    ShowCurrentPicture();
  }
  if (there) {
    // Back in the form as typed, not yet posted.
    FillFromDraft(draft);
    switch (AskMessage(this, QMessageBox::Question, "Kelvane",
                       QString("Kelvane was stopped before these changes to record %1 (%2) "
                               "were posted:%3\n\nPost the changes?")
                           .arg(draft.recno)
                           .arg(draft.call, DraftLines(draft)),
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes:
        PostRecord();
        break;
      case QMessageBox::No:
        ds->Cancel();
        break;
      default:
        break;  // the typing stays in the form
    }
    return;
  }
  if (AskMessage(this, QMessageBox::Question, "Kelvane",
                 QString("Kelvane was stopped before this typing was posted, and the record it "
                         "was typed into is not in the log:%1\n\nPost the changes as a new "
                         "record?")
                     .arg(DraftLines(draft)),
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  if (log_table_->RecCount() > 0) {
    int32_t before = log_table_->RecCount();
    addRecClick();
    if (log_table_->RecCount() == before) {
      view_settings_->SetDraft(draft);  // no record could be added: offered again
      return;
    }
  }
  FillFromDraft(draft);
  PostRecord();
}

}  // namespace kelvane::app
