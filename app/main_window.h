// TForm1, the logbook's main window: the LogTable (TzDbf1, the table
// vestra.dbf with its index call.ndx), the data-aware edits, the category
// list, the picture box, the record grid and the command buttons with their
// context menu. Every command works through the LogTable's methods; the
// controls follow through its data set.
//
// The commands live in four files: this window's own (start-up, activation,
// display routines, quit), record_commands.cc (prior, next, add, post,
// abort, delete), search_commands.cc (search, filter, addresses, help) and
// picture_commands.cc (pictures and the about box).
#pragma once

#include <QMainWindow>
#include <QPalette>
#include <QSet>
#include <QString>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace kelvane {
class TTzDbf;
}

namespace kelvane::app {

class HelpWindow;
class LogCommands;
class PictureFullScreen;
class TAboutBox;
class TLEADBitmap;
class TTzComboBox;
class TTzEdit;
class TTzGrid;
class WindowSettings;
struct TypingDraft;

// Where the window finds its picture files. The default is the directory
// of the running program; tests give a directory of their own.
struct Form1Options {
  QString program_dir;    // empty: the program's own directory
  QString log_dir;        // the folder of the log (--log); empty: the working directory
  QString pictures_dir;   // the picture folder of the command line (--pictures)
  QString settings_file;  // the window's settings; empty: the user's configuration folder
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(const Form1Options& options = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The LogTable.
  kelvane::TTzDbf* TzDbf1() const { return log_table_.get(); }

  // Controls, under their object names.
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QWidget* Panel3 = nullptr;
  TTzEdit* TzEdit1 = nullptr;          // call
  TTzEdit* TzEdit3 = nullptr;          // name
  TTzEdit* TzEdit2 = nullptr;          // qth
  TTzEdit* TzEdit4 = nullptr;          // country
  TTzEdit* TzEdit12 = nullptr;         // email
  TTzEdit* TzEdit13 = nullptr;         // hpage
  TTzEdit* TzEdit8 = nullptr;          // rem
  TTzEdit* TzEdit10 = nullptr;         // pixname
  TTzComboBox* TzComboBox1 = nullptr;  // cat
  QLabel* Label16 = nullptr;           // picture being displayed
  QLabel* Label8 = nullptr;            // record count
  TLEADBitmap* LEADBitmap1 = nullptr;
  TTzGrid* TzGrid1 = nullptr;
  QComboBox* ComboBox1 = nullptr;  // table filter
  QPushButton *PrevRec = nullptr, *nextRec = nullptr, *addRec = nullptr, *editRec = nullptr,
              *abortEdit = nullptr, *BitBtn10 = nullptr, *BitBtn12 = nullptr, *BitBtn1 = nullptr,
              *BitBtn3 = nullptr, *BitBtn8 = nullptr, *BitBtn11 = nullptr, *CMDsAVE = nullptr,
              *BitBtn5 = nullptr, *BitBtn4 = nullptr, *BitBtn6 = nullptr, *BitBtn9 = nullptr,
              *Button1 = nullptr;
  QToolButton* ActualSize = nullptr;  // picture 1:1 (on) or fitted (off)
  QToolButton* FullScreen = nullptr;
  PictureFullScreen* FullView = nullptr;  // made on first use
  QMenu* PopupMenu1 = nullptr;
  QMenu* ViewMenu = nullptr;
  QAction* NightView = nullptr;  // checkable: the dark colours
  TAboutBox* AboutBox = nullptr;
  HelpWindow* Help = nullptr;
  LogCommands* Commands = nullptr;  // the Log menu: picture folder, exports

  // Window state.
  QString ProgramDir;      // the picture folder, with a trailing "/"
  QString LogDir;          // the folder of the log
  std::string SearchText;  // the last search text (bytes of the table)

  // Makes record `recno` current, as a pick in the grid or the gallery
  // does, and the way back after a search that found nothing: typing that
  // is not posted is settled first ("Post the changes?"), as before every
  // move. False when the user kept the typing (Cancel), its post was
  // refused, or the log has no record `recno` (any more): the record stays
  // where it was. A pick of the record being edited is no move, and keeps
  // the typing.
  bool GoToRecord(int32_t recno);

  // Display routines.
  void ShowRecordCount();
  void ShowCurrentPicture();
  // The picture shown, alone on the whole screen.
  void ShowPictureFullScreen();
  // Keys: the last search once more from the record after the current
  // one (F3); a page of the grid back or on; the first and last record.
  void SearchAgain();
  void PageUp();
  void PageDown();
  void FirstRecord();
  void LastRecord();

  // Handlers.
  void getdir();
  void Button1Click();
  void PrevRecClick();
  void nextRecClick();
  void addRecClick();
  void editRecClick();
  void abortEditClick();
  void BitBtn10Click();
  void BitBtn8Click();
  void ComboBox1Change(const QString& text);
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn11Click();
  void BitBtn12Click();
  void CMDsAVEClick();
  void BitBtn5Click();
  void BitBtn4Click();
  void BitBtn6Click();
  void BitBtn9Click();

  const Form1Options& Options() const { return options_; }

  // The category words in list order.
  static const QStringList& CategoryWords();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The parts of the client area, each returned for its place in the layout.
  QWidget* BuildEditPanel(QWidget* central);
  QWidget* BuildGrid(QWidget* central);
  QLayout* BuildFilterRow(QWidget* central);
  QWidget* BuildPicturePanel(QWidget* central);
  QWidget* BuildCommandPanel(QWidget* central);
  void BuildPanelMenu();
  QPushButton* CommandButton(const QString& name, int glyph, const QString& hint);
  void ConnectCommands();
  void ConnectKeys();
  // The View menu, and the view kept between runs: the geometry, the
  // picture 1:1 or fitted, the night view.
  void BuildViewMenu();
  void RestoreView();
  void SaveView();
  // The form's colours by day or at night.
  void ApplyColours(bool night);
  // Moves the current record by `rows`, stopping at either end.
  void MoveInLog(int rows);
  // The search loop for SearchText, from the top of the log or from the
  // record after the current one.
  void SearchLog(bool from_top);
  void OpenLogTable();
  // Writes what is typed in the data-aware controls into the record image
  // (as leaving a control does).
  void CommitTyping();
  // What showing the current record's picture came to.
  enum class PictureShown { kShown, kNoName, kMissing, kUnreadable };
  // Shows the current record's picture, found in ProgramDir whatever the
  // letter case of its name, or a placeholder that says why there is none;
  // Label16 names it. Asks the user nothing, so every command goes on.
  PictureShown ShowRecordPicture();
  // Tells the user why the current record's picture is not shown, once
  // for each name in a run (the placeholder says it afterwards).
  void TellPictureNotShown(PictureShown shown, const QString& name);
  // Loads a picture file into the picture box; false with the box's error
  // message when it refuses.
  bool LoadPicture(const QString& path, QString* error);
  // Label16 after a paste: the picture shown came from the clipboard.
  void NamePastedPicture();
  // An error of the picture box, shown as the platform's error box.
  void ShowControlError(const QString& message);
  // Pastes the clipboard picture when there is one; false (the picture
  // box's error shown) when the paste failed.
  bool PasteClipboardPicture();
  // True when the user has typed into the record and not posted it.
  bool HasUnpostedTyping();
  // Before a command that would drop unposted typing: asks "Post the
  // changes?". Yes posts, No drops the typing, Cancel keeps it. True when
  // the command may go on.
  bool SettleTyping();
  // Writes the typed record over the current one (or, typed on an empty
  // log, as a new record); false when there is nothing to post to or
  // another copy holds the lock, the typing kept.
  bool PostRecord();
  // The quit questions; true when the window may close.
  bool ConfirmQuit();
  // The log's table file, absolute.
  QString LogFile() const;
  // Asked to stop with typing not posted: keeps it as a draft in the
  // window's settings. At the next start OfferDraft puts it back into the
  // form and asks "Post the changes?" (or offers it as a new record when
  // its record has gone).
  void KeepTypingAsDraft();
  void OfferDraft();
  void FillFromDraft(const TypingDraft& draft);
  // OfferDraft after the first showing of the window, once a run.
  void OfferDraftOnce();
  // Removes the current record (abort and delete); false when another
  // copy keeps it.
  bool RemoveCurrentRecord();
  // After the table's rows changed: the grid reads them again.
  void RowsChanged();
  // Tells the user that another copy of the program holds the log or the
  // record.
  void TellInUse(const QString& what);
  QString PixName();

  std::unique_ptr<kelvane::TTzDbf> log_table_;
  Form1Options options_;
  bool shown_ = false;
  bool activated_ = false;
  bool first_picture_shown_ = false;
  bool quit_confirmed_ = false;
  bool stopping_ = false;  // the application was asked to end
  bool draft_offered_ = false;
  std::unique_ptr<WindowSettings> view_settings_;
  QPalette day_palette_;
  QSet<QString> told_pictures_;  // names whose missing picture was told
  QString picture_error_;        // why the last picture could not be read
};

}  // namespace kelvane::app
