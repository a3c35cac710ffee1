// Search, category filter, the addresses to the clipboard, and help.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>

#include "app/cp437.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "components/data_set.h"
#include "components/dialog/tz_dialog.h"
#include "components/tz_dbf.h"
#include "engine/base/conversions.h"
#include "engine/base/errors.h"

namespace kelvane::app {
namespace {

// The filter of each entry of the filter list, in the order they are tried.
struct FilterEntry {
  const char* text;
  const char* expression;
};
const FilterEntry kFilters[] = {
    {"MUGSHOT", "CAT = \"MUGSHOT\""},
    {"NO FILTER", ""},
    {"AIRCRAFT", "CAT = \"AIRCRAFT\""},
    {"ANIMALS", "CAT = \"ANIMALS\""},
    {"BIRDS", "CAT = \"BIRDS\""},
    {"CARTOONS", "CAT = \"CARTOONS\""},
    {"CQ", "CAT = \"CQ\""},
    {"MISC", "CAT = \"MISC\""},
    {"SCENERY", "CAT = \"SCENERY\""},
    {"XMAS", "CAT = \"XMAS\""},
    {"YL", "CAT = \"YL\""},
    {"73", "CAT = \"73\""},
};

}  // namespace

void TForm1::BitBtn8Click() {
  if (!SettleTyping()) return;
  std::string value = SearchText;
  if (value.size() < 30) value.resize(30, ' ');
  // The dialog works on UTF-8 text; the table on code page 437 bytes.
  std::string shown = FromCp437(value).toStdString();
  bool confirmed;
  {
    OwnDialogScope own;
    confirmed = DialogInput("Record Search", '?', "Search For: ", shown, 255);
  }
  if (!confirmed) return;
  std::string typed;
  QChar bad;
  if (!ToCp437(QString::fromStdString(shown), typed, &bad)) {
    AskMessage(this, QMessageBox::Warning, "Kelvane",
               QString("The character \"%1\" cannot occur in the log, which holds only the "
                       "characters of code page 437.")
                   .arg(bad),
               QMessageBox::Ok);
    return;
  }
  SearchText = RTrim(typed);
  SearchLog(true);
}

void TForm1::SearchAgain() {
  if (RTrim(SearchText).empty()) {
    BitBtn8Click();
    return;
  }
  if (!SettleTyping()) return;
  SearchLog(false);
}

void TForm1::SearchLog(bool from_top) {
  int32_t remembered = log_table_->RecNo();
  bool first = from_top;
  TTzDataSet* ds = log_table_->DataSet();
  for (;;) {
    ds->HoldNotifications();
    bool found = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    log_table_->Search(SearchText, found, first);
    QApplication::restoreOverrideCursor();
    first = false;
    ShowRecordPicture();
    ds->ReleaseNotifications();
    if (!found) {
      // Back to the record current before; a search that started on an
      // empty log or past its end has no record to go back to, and stays.
      GoToRecord(remembered);
      {
        OwnDialogScope own;
        DialogMessage("Record Search ", 'i',
                      "Could not find  " + FromCp437(SearchText).toStdString(), "");
      }
      BitBtn12Click();
      return;
    }
    char answer;
    {
      OwnDialogScope own;
      answer = DialogMessage("Record Search", '?',
                             "Continue to look for " + FromCp437(SearchText).toStdString() + "?",
                             "Yes No");
    }
    if (answer == 'N') return;
  }
}

// The whole text must equal an entry, case included: " CQ " matches, "cq" does not. A text without
// an entry leaves the filter as it was, yet the log still goes to its top.
void TForm1::ComboBox1Change(const QString& text) {
  if (!SettleTyping()) return;
  DisableShowErrors();
  // Blanks typed around a word do not count.
  for (const FilterEntry& entry : kFilters) {
    if (text.trimmed() == entry.text) {
      log_table_->SetFilterTo(entry.expression);
      break;
    }
  }
  log_table_->GoTop();
  ShowErrorsOn();
  RowsChanged();
  ShowCurrentPicture();
}

void TForm1::BitBtn1Click() {
  std::string address = RTrim(log_table_->GetField("EMAIL"));
  if (!address.empty()) QApplication::clipboard()->setText(FromCp437(address) + " ");
}

void TForm1::BitBtn3Click() {
  std::string address = RTrim(log_table_->GetField("HPAGE"));
  if (!address.empty()) QApplication::clipboard()->setText(FromCp437(address) + " ");
}

void TForm1::BitBtn11Click() {
  Help->ShowContents("kelvane.HLP");
}

}  // namespace kelvane::app
