#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/button_rows.h"
#include "app/cp437.h"
#include "app/help_window.h"
#include "app/lead_bitmap.h"
#include "app/log_commands.h"
#include "app/log_table.h"
#include "app/modal_seam.h"
#include "app/picture_files.h"
#include "app/picture_view.h"
#include "app/pictures.h"
#include "app/tz_combo_box.h"
#include "app/tz_edit.h"
#include "app/tz_grid.h"
#include "app/window_settings.h"
#include "components/data_set.h"
#include "components/tz_dbf.h"

namespace kelvane::app {
namespace {

const QSize kDesignSize(632, 440);
const QSize kCommandButton(36, 32);

QLabel* PanelLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

// One list feeds the category box and the filter box, so a word added here appears in both. The
// filter box adds NO FILTER of its own.
const QStringList& TForm1::CategoryWords() {
  static const QStringList words = {"AIRCRAFT", "ANIMALS", "BIRDS", "CARTOONS", "CQ", "MISC",
                                    "MUGSHOT",  "SCENERY", "XMAS",  "YL",       "73"};
  return words;
}

TForm1::TForm1(const Form1Options& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
  setObjectName("Form1");
  setWindowTitle("Kelvane");
  setWindowIcon(ProgramIcon());
  QFont f = font();
  f.setBold(true);
  setFont(f);

  // The LogTable is made and opened while the window's settings are read,
  // so it is looked up in the working directory the program started in.
  log_table_ = MakeLogTable();
  // The controls take log_table_.get() as their data source, so the table object must exist by
  // now, although it stays closed until OpenLogTable.
  BuildControls();
  ConnectCommands();
  ConnectKeys();
  // A relative folder is resolved here, once: LogDir keeps the full path and so stays right after
  // getdir changes the working directory. Without the option, LogDir is the folder the program was
  // started in.
  if (!options_.log_dir.isEmpty()) QDir::setCurrent(options_.log_dir);
  LogDir = QDir::currentPath();
  // LogCommands adds to Panel3 and PopupMenu1, so it has to come after BuildControls; getdir below
  // in turn needs Commands for the picture folder.
  Commands = new LogCommands(this);
  BuildViewMenu();
  // The table's file names are relative, so it must be opened before getdir makes the picture
  // folder the working directory.
  OpenLogTable();

  getdir();
  RestoreView();
  // Lets eventFilter see the Quit event, which goes to the application object and not to this
  // window.
  qApp->installEventFilter(this);
  AboutBox = new TAboutBox(this);
  AboutBox->hide();
  Help = new HelpWindow(this);
  Help->hide();
}

// The base class deletes the child widgets only after this body has run and the members are
// destroyed, so the controls outlive the table. Any new control bound to the table must be
// released here too.
TForm1::~TForm1() {
  SaveView();
  // The controls let go of the data source before the table closes.
  for (TTzEdit* e : {TzEdit1, TzEdit3, TzEdit2, TzEdit4, TzEdit12, TzEdit13, TzEdit8, TzEdit10})
    if (e) e->SetDataSource(nullptr);
  if (TzComboBox1) TzComboBox1->SetDataSource(nullptr);
  if (TzGrid1) TzGrid1->Detach();
  log_table_.reset();
}

QPushButton* TForm1::CommandButton(const QString& name, int glyph, const QString& hint) {
  auto* b = new QPushButton(Panel3);
  b->setObjectName(name);
  b->setIcon(GlyphIcon(static_cast<Glyph>(glyph), 22));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(hint);
  b->setStatusTip(hint);
  b->setFixedSize(kCommandButton);
  return b;
}

void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("Client");
  setCentralWidget(central);
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(4, 4, 4, 4);
  columns->setSpacing(6);

  // Left: the upper panel of edits over the grid and the filter.
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  left->addWidget(BuildEditPanel(central));
  left->addWidget(BuildGrid(central), 1);
  left->addLayout(BuildFilterRow(central));
  // A wider window shows more of the grid's columns and a larger picture.
  columns->addLayout(left, 3);

  // Right: the picture over the command panel.
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  right->addWidget(BuildPicturePanel(central), 1);
  right->addWidget(BuildCommandPanel(central));
  Button1 = new QPushButton("Quit", central);
  Button1->setObjectName("Button1");
  Button1->setToolTip("Exit Kelvane");
  Button1->setStatusTip("Exit Kelvane");
  Button1->setMinimumWidth(90);
  right->addWidget(Button1, 0, Qt::AlignRight);
  columns->addLayout(right, 2);

  BuildPanelMenu();

  // The design size is the smallest; the picture and the grid take any
  // room the window gets beyond it.
  setMinimumSize(kDesignSize);
  resize(kDesignSize);
}

// The upper panel: the record's edits, labelled, over the name of the
// picture being displayed.
QWidget* TForm1::BuildEditPanel(QWidget* central) {
  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  Panel1->setAutoFillBackground(true);
  Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* form = new QGridLayout(Panel1);
  form->setContentsMargins(6, 4, 6, 4);
  form->setHorizontalSpacing(6);
  form->setVerticalSpacing(2);

  QFont edit_font("DejaVu Serif");
  edit_font.setBold(true);
  edit_font.setPointSize(9);
  auto make_edit = [&](const char* name, const char* field, const QString& mask, int max_len) {
    auto* e = new TTzEdit(name, Panel1);
    e->setFont(edit_font);
    e->setAutoFillBackground(true);
    e->SetInputMask(mask);
    e->setMaxLength(max_len);
    e->SetDataSource(log_table_.get());
    e->SetDataField(field);
    return e;
  };
  TzEdit1 = make_edit("TzEdit1", "call", "@!!!!!!!!!!", 9);
  TzEdit3 = make_edit("TzEdit3", "name", "@!", 25);
  TzEdit2 = make_edit("TzEdit2", "qth", "@!", 25);
  TzEdit4 = make_edit("TzEdit4", "country", "@!", 15);
  TzEdit12 = make_edit("TzEdit12", "email", "", 35);
  TzEdit13 = make_edit("TzEdit13", "hpage", "", 35);
  TzEdit8 = make_edit("TzEdit8", "rem", "@!", 45);
  // The picture's name keeps the letter case typed: it names a file.
  TzEdit10 = make_edit("TzEdit10", "pixname", "", 12);
  TzComboBox1 = new TTzComboBox("TzComboBox1", CategoryWords(), Panel1);
  TzComboBox1->setFont(edit_font);
  TzComboBox1->SetDataSource(log_table_.get());
  TzComboBox1->SetDataField("cat");

  const struct {
    const char* label;
    QWidget* control;
  } rows[] = {{"Call", TzEdit1},    {"Catagory", TzComboBox1}, {"Name", TzEdit3},
              {"QTH", TzEdit2},     {"Country", TzEdit4},      {"Email", TzEdit12},
              {"H-Page", TzEdit13}, {"Remarks", TzEdit8},      {"File Name", TzEdit10}};
  int r = 0;
  for (const auto& row : rows) {
    form->addWidget(PanelLabel(row.label, Panel1), r, 0);
    form->addWidget(row.control, r, 1);
    // Tab goes down the form as it is read.
    if (r > 0) setTabOrder(rows[r - 1].control, row.control);
    ++r;
  }
  auto* heading = new QLabel("Picture being Displayed", Panel1);
  heading->setAlignment(Qt::AlignCenter);
  form->addWidget(heading, r++, 0, 1, 2);
  Label16 = new QLabel(Panel1);
  Label16->setObjectName("Label16");
  Label16->setAlignment(Qt::AlignCenter);
  Label16->setAutoFillBackground(true);
  Label16->setMinimumHeight(18);
  form->addWidget(Label16, r++, 0, 1, 2);
  form->setColumnStretch(1, 1);
  return Panel1;
}

QWidget* TForm1::BuildGrid(QWidget* central) {
  TzGrid1 = new TTzGrid(
      "TzGrid1", [this] { return log_table_ ? log_table_->OwnArea() : 0; }, central);
  TzGrid1->setToolTip("Double click Call to Update Pix");
  TzGrid1->SetDataSource(log_table_.get());
  // Call and name always; the category, QTH and country as the grid
  // widens, then the rest.
  TzGrid1->SetColumnsByRoom(
      {"CALL", "NAME", "CAT", "QTH", "COUNTRY", "REM", "PIXNAME", "EMAIL", "HPAGE"}, 2);
  setTabOrder(TzEdit10, TzGrid1);
  return TzGrid1;
}

// The table filter box and the count of records it lets through.
QLayout* TForm1::BuildFilterRow(QWidget* central) {
  auto* filter_row = new QHBoxLayout;
  filter_row->addWidget(new QLabel("Table Filter", central));
  ComboBox1 = new QComboBox(central);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  // Typing goes in as typed: a completer would finish "M" to "MISC" and so
  // set a filter the user never chose.
  ComboBox1->setCompleter(nullptr);
  ComboBox1->addItems(CategoryWords());
  ComboBox1->addItem("NO FILTER");
  // Empty at start: a blank in front would make typed "73" into " 73".
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText("");
  filter_row->addWidget(ComboBox1, 1);
  Label8 = new QLabel("0", central);
  Label8->setObjectName("Label8");
  Label8->setMinimumWidth(70);
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  filter_row->addWidget(Label8);
  return filter_row;
}

// The picture with its two view switches below it.
QWidget* TForm1::BuildPicturePanel(QWidget* central) {
  Panel2 = new QWidget(central);
  Panel2->setObjectName("Panel2");
  auto* pic = new QGridLayout(Panel2);
  pic->setContentsMargins(0, 0, 0, 0);
  pic->setSpacing(2);
  LEADBitmap1 = new TLEADBitmap(Panel2);
  pic->addWidget(LEADBitmap1, 0, 0, 1, 3);
  // The view's two switches below the picture: 1:1 and the full screen.
  ActualSize = new QToolButton(Panel2);
  ActualSize->setObjectName("ActualSize");
  ActualSize->setText("1:1");
  ActualSize->setCheckable(true);
  ActualSize->setToolTip(
      "Shows the picture 1:1 with scroll bars; off, it fits the area (the "
      "wheel zooms)");
  FullScreen = new QToolButton(Panel2);
  FullScreen->setObjectName("FullScreen");
  FullScreen->setText("Full screen");
  FullScreen->setToolTip("Shows the picture on the whole screen (F11 or double-click; Esc back)");
  pic->addWidget(ActualSize, 1, 0);
  pic->addWidget(FullScreen, 1, 1);
  pic->setColumnStretch(2, 1);
  pic->setRowStretch(0, 1);
  return Panel2;
}

// The command buttons in even rows: at the design size three rows of six
// (the record commands first), two rows in a wider window.
QWidget* TForm1::BuildCommandPanel(QWidget* central) {
  Panel3 = new QWidget(central);
  Panel3->setObjectName("Panel3");
  auto* buttons = new ButtonRowsLayout(Panel3, kCommandButton, 6, 4);
  PrevRec = CommandButton("PrevRec", static_cast<int>(Glyph::kPrior), "Move to Prior Record");
  nextRec = CommandButton("nextRec", static_cast<int>(Glyph::kNext), "Move to Next Record");
  addRec = CommandButton("addRec", static_cast<int>(Glyph::kAdd), "Add a New Record");
  editRec = CommandButton("editRec", static_cast<int>(Glyph::kPost), "Post Record to Database");
  abortEdit = CommandButton("abortEdit", static_cast<int>(Glyph::kAbort), "Aborts the Edit");
  BitBtn10 = CommandButton("BitBtn10", static_cast<int>(Glyph::kDelete), "Deletes Current Record");
  BitBtn12 =
      CommandButton("BitBtn12", static_cast<int>(Glyph::kShowPicture), "Click to display Picture");
  BitBtn1 = CommandButton("BitBtn1", static_cast<int>(Glyph::kEmail),
                          "Copies the Email Address to ClipBoard");
  BitBtn3 = CommandButton("BitBtn3", static_cast<int>(Glyph::kHomePage),
                          "Copies HomePage Address to ClipBoard ");
  BitBtn8 = CommandButton("BitBtn8", static_cast<int>(Glyph::kFind), "Find Record in Database");
  BitBtn11 = CommandButton("BitBtn11", static_cast<int>(Glyph::kHelp), "Get Help");
  CMDsAVE = CommandButton("CMDsAVE", static_cast<int>(Glyph::kPasteAdd),
                          "Paste Clipboard in Pix Box, and ADD new record");
  BitBtn5 = CommandButton("BitBtn5", static_cast<int>(Glyph::kPaste),
                          "Paste Clipboard into PictureBox No Save");
  BitBtn4 =
      CommandButton("BitBtn4", static_cast<int>(Glyph::kCopy), "Copies Picture Box to Clipboard");
  BitBtn6 = CommandButton("BitBtn6", static_cast<int>(Glyph::kFindFile), "Find File Name");
  BitBtn9 = CommandButton("BitBtn9", static_cast<int>(Glyph::kInfo), "Displays Information");
  QPushButton* order[] = {PrevRec,  nextRec, addRec,  editRec, abortEdit, BitBtn10,
                          BitBtn12, BitBtn8, BitBtn1, BitBtn3, CMDsAVE,   BitBtn5,
                          BitBtn4,  BitBtn6, BitBtn9, BitBtn11};
  for (QPushButton* b : order) buttons->addWidget(b);
  return Panel3;
}

void TForm1::BuildPanelMenu() {
  // The context menu of the upper panel.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const struct {
    const char* caption;
    QPushButton* button;
  } items[] = {{"Add New Record", addRec},   {"Post Record", editRec},
               {"Delete Record", BitBtn10},  {"Abort Entry", abortEdit},
               {"Refresh PicBox", BitBtn12}, {"Find File Name", BitBtn6},
               {"Search", BitBtn8}};
  for (const auto& item : items) {
    QAction* a = PopupMenu1->addAction(item.caption);
    a->setObjectName(QString(item.caption).remove(' '));
    QPushButton* b = item.button;
    connect(a, &QAction::triggered, b, [b] { b->click(); });
  }
  connect(Panel1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Panel1->mapToGlobal(at)); });
}

void TForm1::ConnectCommands() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(PrevRec, &QPushButton::clicked, this, &TForm1::PrevRecClick);
  connect(nextRec, &QPushButton::clicked, this, &TForm1::nextRecClick);
  connect(addRec, &QPushButton::clicked, this, &TForm1::addRecClick);
  connect(editRec, &QPushButton::clicked, this, &TForm1::editRecClick);
  connect(abortEdit, &QPushButton::clicked, this, &TForm1::abortEditClick);
  connect(BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn10Click);
  connect(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn12Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
  connect(BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn11Click);
  connect(CMDsAVE, &QPushButton::clicked, this, &TForm1::CMDsAVEClick);
  connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn9Click);
  connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::ComboBox1Change);
  TzGrid1->OnPickRecord = [this](int32_t recno) {
    // Not moved (the typing kept): the grid's row goes back to the record.
    if (!GoToRecord(recno)) QTimer::singleShot(0, TzGrid1, [this] { TzGrid1->DataSetScrolled(0); });
  };
  TzGrid1->OnDoubleClick = [this] { BitBtn12Click(); };
  connect(ActualSize, &QToolButton::toggled, this,
          [this](bool on) { LEADBitmap1->SetActualSize(on); });
  LEADBitmap1->OnViewChanged = [this] {
    QSignalBlocker quiet(ActualSize);
    ActualSize->setChecked(LEADBitmap1->ActualSize());
  };
  connect(FullScreen, &QToolButton::clicked, this, &TForm1::ShowPictureFullScreen);
  LEADBitmap1->OnDoubleClick = [this] { ShowPictureFullScreen(); };
}

void TForm1::ShowPictureFullScreen() {
  // Made at the first use and kept for later ones. It gets the placeholder's text along with the
  // picture, so it has something to show when no picture is loaded.
  if (!FullView) FullView = new PictureFullScreen(this);
  FullView->ShowPicture(LEADBitmap1->Picture(), LEADBitmap1->PlaceholderText());
}

void TForm1::OpenLogTable() {
  LoadLogTable(*log_table_);
  // An open data set has told the grid already; without one (its indexes
  // failed) the grid still shows the table's rows.
  if (!log_table_->DataSet()->Active()) TzGrid1->TableChanged();
  ShowRecordCount();
}

// Centres the window on its screen, then settles the picture folder and makes it the working
// directory. Commands and LogDir must be set and the table must be open by now.
void TForm1::getdir() {
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QString own = options_.program_dir.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : options_.program_dir;
  ProgramDir = Commands->StartPictureFolder(own);
  QDir::setCurrent(ProgramDir);  // a failure is not reported here
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    bool returning = first_picture_shown_;
    activated_ = first_picture_shown_ = true;
    // Coming back from one of the window's own message boxes is not the
    // user returning to the window. A return shows the current picture
    // again without a word: a missing one has its placeholder.
    if (!ReturningFromOwnDialog()) {
      // Another copy may have changed the log meanwhile.
      if (returning) RowsChanged();
      ShowCurrentPicture();
      OfferDraftOnce();
    }
  } else if (e->type() == QEvent::Show && !shown_) {
    shown_ = true;
    // The first showing counts as an activation even where no window
    // manager activates the window.
    QTimer::singleShot(0, this, [this] {
      if (activated_) return;
      first_picture_shown_ = true;
      ShowCurrentPicture();
      OfferDraftOnce();
    });
  }
  return QMainWindow::event(e);
}

void TForm1::ShowRecordCount() {
  Label8->setText(QString::number(log_table_->RecCount()));
}

// The field is padded with blanks to its width of 12: "DOG.JPG" comes with five of them, which
// would spoil the file lookup. A field of blanks only gives an empty name, which ShowRecordPicture
// treats as no picture.
QString TForm1::PixName() {
  std::string name = log_table_->GetField("PIXNAME");
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return FromCp437(name);
}

// The result of ShowRecordPicture is dropped, so a missing or unreadable picture shows its
// placeholder without a message box. Override cursors stack, so the set and the restore must stay
// paired.
void TForm1::ShowCurrentPicture() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShowRecordPicture();
  QApplication::restoreOverrideCursor();
  ShowRecordCount();
}

// Sets the label first, so it names the record's file even when the picture fails to show. An
// unreadable file also leaves its error in picture_error_, where TellPictureNotShown picks it up.
TForm1::PictureShown TForm1::ShowRecordPicture() {
  QString name = PixName();
  Label16->setText(name);
  if (name.isEmpty()) {
    LEADBitmap1->ShowPlaceholder("No picture");
    return PictureShown::kNoName;
  }
  QString path = PicturePath(ProgramDir, name);
  if (path.isEmpty()) {
    LEADBitmap1->ShowPlaceholder(name + "\nnot found");
    return PictureShown::kMissing;
  }
  if (!LoadPicture(path, &picture_error_)) {
    LEADBitmap1->ShowPlaceholder(name + "\ncannot be read");
    return PictureShown::kUnreadable;
  }
  return PictureShown::kShown;
}

// Speaks once for each name held in told_pictures_. For an unreadable picture it must follow the
// ShowRecordPicture call that failed, since picture_error_ keeps only the latest error.
void TForm1::TellPictureNotShown(PictureShown shown, const QString& name) {
  if (shown == PictureShown::kShown || told_pictures_.contains(name)) return;
  // Noted before the box opens, so a further call for the same name while the box is up stays
  // silent.
  told_pictures_.insert(name);
  if (shown == PictureShown::kUnreadable)
    ShowControlError(picture_error_);
  else
    AskMessage(this, QMessageBox::Information, "Kelvane", "File Name does not exist",
               QMessageBox::Ok);
}

// Turns the control's LeadError into a false result with its text in *error. On success *error is
// left as it was, so it means something only after false.
bool TForm1::LoadPicture(const QString& path, QString* error) {
  try {
    LEADBitmap1->LoadPicture(path);
    return true;
  } catch (const LeadError& e) {
    *error = QString::fromStdString(e.what());
    return false;
  }
}

// The label would otherwise still name the current record's file. The next ShowRecordPicture puts
// the record's name back.
void TForm1::NamePastedPicture() {
  Label16->setText("(from the clipboard)");
}

void TForm1::ShowControlError(const QString& message) {
  AskMessage(this, QMessageBox::Critical, "Kelvane", message, QMessageBox::Ok);
}

void TForm1::CommitTyping() {
  // The destructor releases this same set of edits; an edit added to the form belongs in both
  // lists.
  for (TTzEdit* e : {TzEdit1, TzEdit3, TzEdit2, TzEdit4, TzEdit12, TzEdit13, TzEdit8, TzEdit10})
    e->CommitPending();
}

void TForm1::RowsChanged() {
  TzGrid1->TableChanged();
  if (Commands) Commands->RecordsChanged();
}

void TForm1::TellInUse(const QString& what) {
  AskMessage(this, QMessageBox::Information, "Kelvane", what, QMessageBox::Ok);
}

// The typing is settled before the question is put, and if that fails the question is not asked
// and the window stays open. Answering No does not bring back typing that was already settled.
bool TForm1::ConfirmQuit() {
  return SettleTyping() && AskMessage(this, QMessageBox::Information, "Kelvane",
                                      "Are you sure that you want to Quit,  Exit now?",
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TForm1::Button1Click() {
  if (!ConfirmQuit()) return;
  // Tells closeEvent, which close() calls, that the user has answered already; otherwise the
  // question would come twice. It is cleared afterwards so that a later close asks again.
  quit_confirmed_ = true;
  close();
  quit_confirmed_ = false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The application is asked to end (a signal, the session closing): the
  // window then closes without questions that no one may be there to answer.
  if (watched == qApp && event->type() == QEvent::Quit) quit_confirmed_ = stopping_ = true;
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The title bar's close box asks the questions of the Quit button.
  if (!quit_confirmed_ && !ConfirmQuit()) {
    event->ignore();
    return;
  }
  // Asked to end with no one to answer: the typing waits for the next start.
  if (stopping_) KeepTypingAsDraft();
  QMainWindow::closeEvent(event);
}

}  // namespace kelvane::app
