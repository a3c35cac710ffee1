// The logbook window end to end: the real widget tree over a real log on
// disk, with the window's dialogs answered from a script.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QWheelEvent>

#include "app/about_box.h"
#include "app/help_window.h"
#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using kelvane::testing::ReadFileBytes;

// Opens the window on a directory without a log and checks what that leaves behind. The file name,
// field names, widths and order are what existing logs on disk depend on, so the header is read
// byte by byte here and not through the program's own reader.
TEST_F(WindowTest, StartsOnAnEmptyDirectoryWithANewLogAndIndex) {
  TForm1& f = Open();
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dir_.File("vestra.dbf"))).isFile());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dir_.File("call.ndx"))).isFile());
  EXPECT_EQ(f.Label8->text(), "0");
  EXPECT_EQ(f.objectName(), "Form1");
  EXPECT_EQ(f.windowTitle(), "Kelvane");
  EXPECT_EQ(f.TzGrid1->Model()->rowCount(), 0);

  // The nine fields of the log, in order, as dBASE III descriptors.
  std::string b = ReadFileBytes(dir_.File("vestra.dbf"));
  // A dBASE III header is 32 bytes, then 32 for each field descriptor, then one terminator: 32 + 9
  // * 32 + 1 = 321. Asserting the size first keeps the indexing below inside the string.
  ASSERT_GE(b.size(), 32u + 9 * 32 + 1);
  const struct {
    const char* name;
    int len;
  } fields[] = {{"CALL", 10},  {"NAME", 25},  {"CAT", 10}, {"QTH", 25},    {"COUNTRY", 15},
                {"EMAIL", 35}, {"HPAGE", 35}, {"REM", 45}, {"PIXNAME", 12}};
  for (int i = 0; i < 9; ++i) {
    // The name takes the first 11 bytes of a descriptor and is padded with zeros, so it is cut at
    // the first one. For i = 1 the descriptor starts at byte 64.
    std::string name(b.data() + 32 + 32 * i, 11);
    name = name.substr(0, name.find('\0'));
    EXPECT_EQ(QString::fromStdString(name).toUpper().toStdString(), fields[i].name);
    // Byte 11 of a descriptor is the field type, C for character, and byte 16 the width. The cast
    // keeps the width unsigned for the comparison.
    EXPECT_EQ(b[32 + 32 * i + 11], 'C');
    EXPECT_EQ(static_cast<uint8_t>(b[32 + 32 * i + 16]), fields[i].len);
  }
  // The terminator follows the ninth descriptor directly, at 32 + 288 = 320. A tenth field would
  // push it back and fail here.
  EXPECT_EQ(b[32 + 9 * 32], '\x0D');
  EXPECT_EQ(f.ProgramDir, QString::fromStdString(dir_.path()) + "/");
}

// Separates the two directories the program works with: the current one at start, which receives
// the log, and the program's own, which becomes the current one and holds the pictures. The log
// must therefore be held by a path fixed before the change of directory.
TEST_F(WindowTest,
       StartedElsewhereTheLogStaysInTheStartDirectoryAndPicturesComeFromTheProgramsOwn) {
  kelvane::testing::TempDir program;
  {
    TForm1& f = Open(program.path());
    EXPECT_EQ(f.ProgramDir, QString::fromStdString(program.path()) + "/");
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(program.path()));
    Seed({{"CALL", "W1AW"}, {"PIXNAME", "W1AW.PNG"}});
    // The window has to be gone before the second Open below, and the reference f ends with this
    // block so that nothing can use it afterwards.
    form_.reset();
  }
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dir_.File("vestra.dbf"))).isFile());
  EXPECT_FALSE(QFileInfo(QString::fromStdString(program.File("vestra.dbf"))).exists());
  ASSERT_EQ(Disk().size(), 1u);

  // The picture is found in the program's directory, and the first showing
  // of the window shows it.
  QImage img(90, 70, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(program.File("W1AW.PNG")), "PNG"));
  // Opening the window made the program's directory the current one. Without going back, the
  // second start would take that as its start directory and begin a new log there.
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  TForm1& f = Open(program.path());
  // The picture appears with the first showing of the window, which needs the pending events to
  // run before the checks.
  QApplication::processEvents();
  EXPECT_EQ(f.Label16->text(), "W1AW.PNG");
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 90);
  EXPECT_EQ(f.Label8->text(), "1");
  // Writing goes on into the log of the start directory.
  Click(f.addRec);
  // The add writes its blank record to disk at once, without waiting for a post, so the file
  // already holds two.
  EXPECT_EQ(Disk().size(), 2u);
  EXPECT_FALSE(QFileInfo(QString::fromStdString(program.File("vestra.dbf"))).exists());
}

// The records are stored as C, A, B but the grid follows the call index, so the rows read A, B, C
// and row 2 is the first record of the file. A mix-up of row and record numbers would show here.
TEST_F(WindowTest, PickingAGridRowMakesItsRecordCurrent) {
  TForm1& f = Open();
  SeedCalls({"C", "A", "B"});
  GridModel* m = f.TzGrid1->Model();
  ASSERT_EQ(m->rowCount(), 3);
  QRect cell = f.TzGrid1->visualRect(f.TzGrid1->IndexOfRow(2));
  QTest::mouseClick(f.TzGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(Current("CALL"), "C");
  EXPECT_EQ(f.TzEdit1->text(), "C");
  EXPECT_EQ(m->CurrentRow(), 2);
  // Double-click shows the picture of that record.
  f.Label16->clear();
  QTest::mouseDClick(f.TzGrid1->viewport(), Qt::LeftButton, Qt::NoModifier,
                     f.TzGrid1->visualRect(f.TzGrid1->IndexOfRow(0)).center());
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(f.Label16->text(), "A.BMP");
}

// The grid reads rows by moving through the same log that the edits are bound to. This test makes
// it read far and wide while a change is typed but not posted, and checks that the record position
// and the changed record image both survive.
TEST_F(WindowTest, GridReadingKeepsThePositionAndTheUnpostedTyping) {
  TForm1& f = Open();
  // The calls are stored backwards: record 1 is X149 and record 150 is X000. Row r is thus record
  // 150 - r, so row and record numbers agree only at 75.
  for (int i = 0; i < 150; ++i) {
    char call[8];
    std::snprintf(call, sizeof call, "X%03d", 149 - i);
    Seed({{"CALL", call}});
  }
  Log().GoTop();
  Click(f.nextRec);
  ASSERT_EQ(Current("CALL"), "X001");
  f.TzEdit3->setFocus();
  QTest::keyClicks(f.TzEdit3, "kept");
  // The typing leaves the edit but is not yet on disk. This is the state a careless move in the
  // log would lose or write to the wrong record.
  f.TzEdit3->CommitPending();  // now only in the record image
  // The grid reads rows far from the current record.
  f.TzGrid1->TableChanged();
  GridModel* m = f.TzGrid1->Model();
  EXPECT_EQ(m->data(m->index(149, 0)).toString(), "X149");
  EXPECT_EQ(m->data(m->index(70, 0)).toString(), "X070");
  // Every row in index order, whichever way it was reached (the rows are
  // read from the far end, the middle, then all in turn).
  for (int row : {149, 100, 3, 64, 127, 0}) {
    char call[8];
    std::snprintf(call, sizeof call, "X%03d", row);
    EXPECT_EQ(m->data(m->index(row, 0)).toString(), call);
  }
  // A second change notice starts the reading afresh, so that the rows are reached this time from
  // the end backwards in steps of 7, from 149 down to 2.
  f.TzGrid1->TableChanged();
  for (int row = 149; row >= 0; row -= 7) {
    char call[8];
    std::snprintf(call, sizeof call, "X%03d", row);
    EXPECT_EQ(m->data(m->index(row, 0)).toString(), call);
    // The way back from record to row must agree with the rows read: record 1 is row 149, record
    // 148 is row 2.
    EXPECT_EQ(m->RowOfRecord(150 - row), row);
  }
  EXPECT_EQ(Current("CALL"), "X001");
  EXPECT_EQ(Current("NAME"), "KEPT");
  Click(f.editRec);
  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 150u);
  // X001 is record 150 - 1 = 149, which is index 148 in the list read from disk. The post must
  // land there although rows at both ends of the log were read in between.
  EXPECT_EQ(disk[148]["CALL"], "X001");
  EXPECT_EQ(disk[148]["NAME"], "KEPT");
  EXPECT_EQ(m->CurrentRow(), 1);
}

// The grid has two models. Model() counts the rows of the whole log, while model(), the one the
// view works on, holds just the window of rows on screen. Rows of one must not be used as rows of
// the other: after a scroll to 150, row 0 of model() is row 150 of Model().
TEST_F(WindowTest, GridScrollsThroughAllRowsWhileTheViewHoldsOnlyThoseThatFit) {
  TForm1& f = Open();
  for (int i = 0; i < 300; ++i) {
    char call[8];
    std::snprintf(call, sizeof call, "Y%03d", i);
    Seed({{"CALL", call}});
  }
  Log().GoTop();
  f.TzGrid1->TableChanged();
  TTzGrid* g = f.TzGrid1;
  QScrollBar* bar = g->verticalScrollBar();
  int visible = g->VisibleRows();
  ASSERT_GT(visible, 2);
  // One row more than VisibleRows() is allowed, for a last row that is cut off by the lower edge.
  EXPECT_LE(g->model()->rowCount(), visible + 1);
  // The bar counts top rows, so its last position is the one that puts the last record at the
  // bottom: with 12 rows visible it is 288, and row 288 + 11 = 299 comes last.
  EXPECT_EQ(bar->maximum(), 300 - visible);
  auto shown_top = [&] { return g->model()->data(g->model()->index(0, 0)).toString(); };

  bar->setValue(150);
  EXPECT_EQ(g->TopRow(), 150);
  EXPECT_EQ(shown_top(), "Y150");
  bar->setValue(bar->maximum());
  EXPECT_EQ(g->model()->data(g->model()->index(visible - 1, 0)).toString(), "Y299");

  // A move far away brings the current record into view.
  Log().Go(201);  // Y200
  EXPECT_EQ(g->Model()->CurrentRow(), 200);
  EXPECT_TRUE(g->IndexOfRow(200).isValid());
  EXPECT_EQ(g->currentIndex(), g->IndexOfRow(200));

  // Down on the last row shown moves the window by one and the record with it.
  g->ScrollToRow(10);
  g->setFocus();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                    g->visualRect(g->IndexOfRow(10 + visible - 1)).center());
  // The expected call is built from the row number because the number of visible rows depends on
  // the font and the size of the grid.
  char picked[16];
  std::snprintf(picked, sizeof picked, "Y%03d", 10 + visible - 1);
  ASSERT_EQ(Current("CALL"), picked);
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(g->TopRow(), 11);
  EXPECT_EQ(g->Model()->CurrentRow(), 10 + visible);
  // Ctrl+End and Ctrl+Home must reach the ends of the log, not the ends of the few rows the view
  // holds.
  QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y299");
  QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y000");
  EXPECT_EQ(g->TopRow(), 0);
  // The wheel scrolls the rows shown, not the current record.
  QPointF at = g->viewport()->rect().center();
  // An angle delta of -120 is one notch of a common wheel, turned towards the user, which scrolls
  // down. The event goes to the viewport, where a real wheel event arrives.
  QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(g->viewport(), &wheel);
  EXPECT_GT(g->TopRow(), 0);
  // How many rows a notch scrolls is left open. The first row shown must merely agree with
  // TopRow(), padded to three digits as in the calls.
  EXPECT_EQ(shown_top(), QString("Y%1").arg(g->TopRow(), 3, 10, QChar('0')));
  EXPECT_EQ(Current("CALL"), "Y000");
}

// Under a filter the number of rows is not known without reading the log, so the grid counts as
// far as it needs. Odd numbers are YL, which makes 300 of the 600 records, from Z001 to Z599.
TEST_F(WindowTest, FilteredGridCountsItsRowsAsItScrolls) {
  TForm1& f = Open();
  for (int i = 0; i < 600; ++i) {
    char call[8];
    std::snprintf(call, sizeof call, "Z%03d", i);
    Seed({{"CALL", call}, {"CAT", i % 2 ? "YL" : "CQ"}});
  }
  f.ComboBox1->setCurrentText("YL");
  TTzGrid* g = f.TzGrid1;
  EXPECT_LT(g->Model()->rowCount(), 300);  // not all counted yet
  EXPECT_EQ(Current("CALL"), "Z001");
  g->setFocus();
  // Going to the end forces the count to be completed. From here on the row count and the range of
  // the scroll bar are exact.
  QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(g->Model()->rowCount(), 300);
  EXPECT_EQ(Current("CALL"), "Z599");
  EXPECT_EQ(g->verticalScrollBar()->maximum(), 300 - g->VisibleRows());
  EXPECT_EQ(g->model()->data(g->IndexOfRow(299)).toString(), "Z599");
}

// The object names and hints are looked up as text, so a control that is renamed or loses its hint
// fails here even though the code still compiles.
TEST_F(WindowTest, EveryControlIsThereUnderItsNameWithItsHint) {
  TForm1& f = Open();
  const struct {
    const char* name;
    const char* hint;
  } buttons[] = {{"PrevRec", "Move to Prior Record"},
                 {"nextRec", "Move to Next Record"},
                 {"addRec", "Add a New Record"},
                 {"editRec", "Post Record to Database"},
                 {"abortEdit", "Aborts the Edit"},
                 {"BitBtn10", "Deletes Current Record"},
                 {"BitBtn12", "Click to display Picture"},
                 {"BitBtn1", "Copies the Email Address to ClipBoard"},
                 {"BitBtn3", "Copies HomePage Address to ClipBoard "},
                 {"BitBtn8", "Find Record in Database"},
                 {"BitBtn11", "Get Help"},
                 {"CMDsAVE", "Paste Clipboard in Pix Box, and ADD new record"},
                 {"BitBtn5", "Paste Clipboard into PictureBox No Save"},
                 {"BitBtn4", "Copies Picture Box to Clipboard"},
                 {"BitBtn6", "Find File Name"},
                 {"BitBtn9", "Displays Information"},
                 {"Button1", "Exit Kelvane"}};
  for (const auto& b : buttons) {
    // The lookup goes by object name and type: a control of that name that is not a push button
    // counts as absent. The assertion guards the uses of w below.
    auto* w = f.findChild<QPushButton*>(b.name);
    ASSERT_NE(w, nullptr) << b.name;
    // The hint, and in the tool tip the hint with the button's key.
    EXPECT_EQ(w->statusTip(), b.hint) << b.name;
    // The hint of BitBtn3 ends with a blank. It is trimmed here so that one blank stands before
    // the bracket with the key, while the status tip above is compared with the blank kept.
    EXPECT_TRUE(w->toolTip().startsWith(QString(b.hint).trimmed() + " (")) << b.name;
    EXPECT_FALSE(w->icon().isNull() && w->text().isEmpty()) << b.name << " is blank";
  }
  // These are edits, labels, panels, a grid and a menu, so they are looked up as plain QObject,
  // the base they share.
  for (const char* name :
       {"TzEdit1", "TzEdit2", "TzEdit3", "TzEdit4", "TzEdit8", "TzEdit10", "TzEdit12", "TzEdit13",
        "TzComboBox1", "Label16", "Label8", "LEADBitmap1", "TzGrid1", "ComboBox1", "Panel1",
        "Panel2", "Panel3", "PopupMenu1"})
    EXPECT_NE(f.findChild<QObject*>(name), nullptr) << name;
  EXPECT_EQ(f.TzGrid1->toolTip(), "Double click Call to Update Pix");
  QStringList menu;
  for (QAction* a : f.PopupMenu1->actions()) menu << a->text();
  // The form's seven items, then the import of received pictures.
  EXPECT_EQ(menu, QStringList({"Add New Record", "Post Record", "Delete Record", "Abort Entry",
                               "Refresh PicBox", "Find File Name", "Search", "Import Pictures"}));
  EXPECT_EQ(f.TzComboBox1->count(), 11);
  EXPECT_EQ(f.ComboBox1->count(), 12);
  // The entry that lifts the filter is the last of the twelve. At the start the box is empty,
  // which is not one of the entries, and the log is shown unfiltered.
  EXPECT_EQ(f.ComboBox1->itemText(11), "NO FILTER");
  EXPECT_EQ(f.ComboBox1->currentText(), "");
  EXPECT_EQ(f.LEADBitmap1->width() >= 320 && f.LEADBitmap1->height() >= 240, true);
  EXPECT_LE(f.size().width(), 700);
  EXPECT_LE(f.size().height(), 520);
}

// Checks the form's fixed size and ties each edit to its caption, its field and its length limit,
// so that two edits swapped in the layout or in their binding are noticed.
TEST_F(WindowTest, LabelsCaptionsAndBindingsOfTheControls) {
  TForm1& f = Open();
  EXPECT_EQ(f.size(), QSize(632, 440));
  EXPECT_EQ(f.Button1->text(), "Quit");

  // Each edit with its label beside it, its field and its longest text.
  QGridLayout* form = qobject_cast<QGridLayout*>(f.Panel1->layout());
  ASSERT_NE(form, nullptr);
  // Finds a control's cell in the grid layout and returns the text of the label in column 0 of the
  // same row. When there is none it returns a phrase in brackets, so that the failed comparison
  // tells what was wrong.
  auto label_of = [&](QWidget* control) -> QString {
    int at = form->indexOf(control);
    if (at < 0) return "(not in the panel)";
    int row, col, rows, cols;
    form->getItemPosition(at, &row, &col, &rows, &cols);
    QLayoutItem* item = form->itemAtPosition(row, 0);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label ? label->text() : "(no label)";
  };
  // The limits match the field widths in the file except for the call, which takes 9 characters
  // although its field is 10 wide.
  const struct {
    TTzEdit* edit;
    const char* label;
    const char* field;
    int max_length;
  } edits[] = {{f.TzEdit1, "Call", "call", 9},     {f.TzEdit3, "Name", "name", 25},
               {f.TzEdit2, "QTH", "qth", 25},      {f.TzEdit4, "Country", "country", 15},
               {f.TzEdit12, "Email", "email", 35}, {f.TzEdit13, "H-Page", "hpage", 35},
               {f.TzEdit8, "Remarks", "rem", 45},  {f.TzEdit10, "File Name", "pixname", 12}};
  for (const auto& e : edits) {
    EXPECT_EQ(label_of(e.edit), e.label) << e.field;
    EXPECT_EQ(e.edit->DataField(), e.field);
    EXPECT_EQ(e.edit->maxLength(), e.max_length) << e.field;
  }
  EXPECT_EQ(label_of(f.TzComboBox1), "Catagory");

  // Unlike the captions above, these two are looked for anywhere in the window, since no edit of
  // the panel stands beside them.
  QStringList labels;
  for (QLabel* l : f.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("Picture being Displayed"));
  EXPECT_TRUE(labels.contains("Table Filter"));
}

// Triggers seven of the menu's items and counts the clicks on the seven buttons behind them. The
// items run in the order of the table: the add comes first and gives the later commands a record
// to work on; a post on an empty log would bring up a box that is not scripted here.
TEST_F(WindowTest, EachMenuItemClicksItsButton) {
  TForm1& f = Open();
  const struct {
    const char* caption;
    QPushButton* button;
  } items[] = {{"Add New Record", f.addRec},   {"Post Record", f.editRec},
               {"Delete Record", f.BitBtn10},  {"Abort Entry", f.abortEdit},
               {"Refresh PicBox", f.BitBtn12}, {"Find File Name", f.BitBtn6},
               {"Search", f.BitBtn8}};
  // The menu opens over the upper panel.
  QContextMenuEvent menu_request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 f.Panel1->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(f.Panel1, &menu_request);
  EXPECT_TRUE(f.PopupMenu1->isVisible());
  f.PopupMenu1->hide();
  QList<QAction*> actions = f.PopupMenu1->actions();
  ASSERT_EQ(actions.size(), 8);  // the seven and "Import Pictures" (tested with the import)
  for (const auto& item : items) {
    QAction* action = nullptr;
    for (QAction* a : actions)
      if (a->text() == item.caption) action = a;
    ASSERT_NE(action, nullptr) << item.caption;
    std::map<QPushButton*, int> clicks;
    std::vector<QMetaObject::Connection> spies;
    // All seven buttons are watched for each item, not just the expected one. The comparison of
    // the whole map below then fails for a wrong button, a second click or none. The button is
    // captured by value because the loop variable changes.
    for (const auto& other : items)
      spies.push_back(QObject::connect(other.button, &QPushButton::clicked,
                                       [&clicks, b = other.button] { ++clicks[b]; }));
    // The questions the commands ask are answered so that nothing changes.
    const QString caption = item.caption;
    if (caption == "Delete Record" || caption == "Abort Entry")
      Script({"this record?", QMessageBox::No, {}});
    if (caption == "Find File Name") Script({"", QMessageBox::Cancel, {}});
    if (caption == "Search") Step({"Search For", {}, 'C'});
    action->trigger();
    QApplication::processEvents();
    // The handlers refer to the map of this round. They must be gone before it is destroyed, or a
    // click in the next round would write to freed storage.
    for (auto& c : spies) QObject::disconnect(c);
    EXPECT_EQ(clicks, (std::map<QPushButton*, int>{{item.button, 1}})) << item.caption;
  }
  // The add of the first item made the one record.
  EXPECT_EQ(Log().RecCount(), 1);
}

// Follows one record from the keyboard to the disk and back to the window. The checks come in two
// stages: what each edit shows while typing, after its case rule and length limit, and then the
// bytes stored by the post.
TEST_F(WindowTest, AddThenPostStoresTheTypedValuesWithTheirMasks) {
  TForm1& f = Open();
  SeedCalls({"K1AAA"});
  MakePicture("NEW.BMP");
  Click(f.addRec);
  EXPECT_EQ(f.Label8->text(), "2");
  EXPECT_EQ(f.TzEdit1->text(), "");
  const struct {
    TTzEdit* edit;
    const char* typed;
    const char* shown;
  } typing[] = {
      {f.TzEdit1, "dl1abcdefghij", "DL1ABCDEF"},  // upper case, 9 characters at most
      {f.TzEdit3, "hans m\xC3\xBCller", "HANS M\xC3\x9CLLER"},
      {f.TzEdit2, "berlin", "BERLIN"},
      {f.TzEdit4, "germany", "GERMANY"},
      {f.TzEdit12, "Hans@Example.DE", "Hans@Example.DE"},  // case kept
      {f.TzEdit13, "www.Example.de", "www.Example.de"},
      {f.TzEdit8, "first picture", "FIRST PICTURE"},
      {f.TzEdit10, "new.bmp", "new.bmp"},  // a file name keeps its case
  };
  for (const auto& t : typing) {
    t.edit->setFocus();
    Type(t.edit, QString::fromUtf8(t.typed));
    EXPECT_EQ(t.edit->text(), QString::fromUtf8(t.shown)) << t.typed;
  }
  // Qt emits activated for a choice made by the user, not for one made by code, so the test emits
  // it itself. Clearing the index first makes sure that the category comes from the handling of
  // this signal.
  f.TzComboBox1->setCurrentIndex(-1);
  emit f.TzComboBox1->activated(f.TzComboBox1->findText("SCENERY"));
  Click(f.editRec);

  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 2u);
  DiskRecord& r = disk[1];
  EXPECT_EQ(r["CALL"], "DL1ABCDEF");
  // The umlaut is two bytes of UTF-8 in the edit and a single byte in the file. Storing the UTF-8
  // bytes instead would also shift the use of the field's 25 bytes.
  EXPECT_EQ(r["NAME"], "HANS M\x9ALLER");  // code page 437 capital U-umlaut
  EXPECT_EQ(r["QTH"], "BERLIN");
  EXPECT_EQ(r["COUNTRY"], "GERMANY");
  EXPECT_EQ(r["EMAIL"], "Hans@Example.DE");
  EXPECT_EQ(r["HPAGE"], "www.Example.de");
  EXPECT_EQ(r["REM"], "FIRST PICTURE");
  EXPECT_EQ(r["PIXNAME"], "new.bmp");
  EXPECT_EQ(r["CAT"], "SCENERY");
  // Edits, grid and picture show the posted record.
  EXPECT_EQ(f.TzEdit1->text(), "DL1ABCDEF");
  int row = f.TzGrid1->Model()->CurrentRow();
  // A negative row would mean that the grid does not have the posted record; it must not be used
  // as an index below.
  ASSERT_GE(row, 0);
  EXPECT_EQ(f.TzGrid1->Model()->data(f.TzGrid1->Model()->index(row, 0)).toString(), "DL1ABCDEF");
  EXPECT_EQ(f.Label16->text(), "new.bmp");
  // The name is stored as new.bmp and the file is called NEW.BMP. On a file system that tells the
  // cases apart, opening the stored name as it stands would fail.
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 64);  // NEW.BMP, found whatever the case
}

// The log stores text in code page 437, which has no euro sign. The character is turned away while
// typing, so the user learns of it before the post and the text typed so far stays.
TEST_F(WindowTest, TypingACharacterOutsideTheCodePageIsRefused) {
  TForm1& f = Open();
  SeedCalls({"K1AAA"});
  f.TzEdit3->setFocus();
  QTest::keyClicks(f.TzEdit3, "ab");
  // The answer is set up before the key is sent, because the box opens during the typing itself.
  Script({"cannot be stored", QMessageBox::Ok, {}});
  Type(f.TzEdit3, QString::fromUtf8("\xE2\x82\xAC"));  // euro sign
  EXPECT_EQ(f.TzEdit3->text(), "AB");
  // Esc brings back the stored value.
  QTest::keyClick(f.TzEdit3, Qt::Key_Escape);
  // Nothing was posted, so the stored name is still blank and the accepted AB goes as well.
  EXPECT_EQ(f.TzEdit3->text(), "");
}

// Runs both destructive commands with both answers, on a fresh log each time. No must leave the
// three records and the position alone; Yes must take the record out of the file and not just mark
// it.
TEST_F(WindowTest, AbortAndDeleteAskFirstAndRemoveOnlyOnYes) {
  const struct {
    const char* command;
    QMessageBox::StandardButton answer;
    const char* question;
    size_t records_after;
  } cases[] = {
      {"abortEdit", QMessageBox::No, "Are You sure You want to Abort this record?", 3},
      {"abortEdit", QMessageBox::Yes, "Are You sure You want to Abort this record?", 2},
      {"BitBtn10", QMessageBox::No, "Are You sure You want to Delete this record?", 3},
      {"BitBtn10", QMessageBox::Yes, "Are You sure You want to Delete this record?", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.answer == QMessageBox::Yes ? " yes" : " no"));
    // The window closes first so that it no longer holds the log and index when they are removed.
    // In the first round there is nothing to remove, and the failed calls do no harm.
    form_.reset();
    std::remove(dir_.File("vestra.dbf").c_str());
    std::remove(dir_.File("call.ndx").c_str());
    TForm1& f = Open();
    // The width tells the pictures apart: A is 40 + 65 = 105 pixels wide, B 106 and C 107.
    for (const char* pic : {"A.BMP", "B.BMP", "C.BMP"}) MakePicture(pic, 40 + pic[0], 30);
    SeedCalls({"A", "B", "C"});
    Click(f.nextRec);  // on B
    ASSERT_EQ(Current("CALL"), "B");
    Script({c.question, c.answer, {}});
    Click(f.findChild<QPushButton*>(c.command));
    std::vector<bool> deleted;
    // ReadDbf also reports the deletion mark of each record. A record merely marked would still be
    // in the file and be counted, giving 3 where 2 is expected.
    EXPECT_EQ(ReadDbf(dir_.File("vestra.dbf"), &deleted).size(), c.records_after);
    EXPECT_EQ(f.Label8->text(), QString::number(c.records_after));
    if (c.answer == QMessageBox::No) {
      EXPECT_EQ(Current("CALL"), "B");
      continue;
    }
    for (bool d : deleted) EXPECT_FALSE(d);
    EXPECT_EQ(Current("CALL"), "A");  // back at the top
    EXPECT_EQ(f.TzGrid1->Model()->rowCount(), 2);
    // Both show the picture of the record now current.
    EXPECT_EQ(f.Label16->text(), "A.BMP");
    EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 40 + 'A');
    // Removing a record leaves its picture file in place.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir_.File("B.BMP"))).isFile());
  }
}

// An add followed by an abort must bring the log back to its two records. The blank record exists
// on disk in between, so the abort has to remove it and not merely forget the typing.
TEST_F(WindowTest, AddThenAbortRemovesTheBlankRecordAndShowsTheRecordsOwnPictures) {
  TForm1& f = Open();
  SeedCalls({"A", "B"});
  Click(f.nextRec);
  ASSERT_EQ(f.Label16->text(), "B.BMP");
  Click(f.addRec);
  ASSERT_EQ(Disk().size(), 3u);
  EXPECT_EQ(f.Label8->text(), "3");
  // The blank record names no picture, and none is shown for it.
  EXPECT_EQ(f.Label16->text(), "");
  EXPECT_FALSE(f.LEADBitmap1->HasPicture());
  EXPECT_EQ(f.LEADBitmap1->PlaceholderText(), "No picture");
  Script({"Abort this record?", QMessageBox::Yes, {}});
  Click(f.abortEdit);
  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[0]["CALL"], "A");
  EXPECT_EQ(disk[1]["CALL"], "B");
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(f.Label8->text(), "2");
  EXPECT_EQ(f.Label16->text(), "A.BMP");
  EXPECT_TRUE(f.LEADBitmap1->HasPicture());
  EXPECT_EQ(f.TzGrid1->Model()->rowCount(), 2);
  // Neither the blank record nor the return to A may bring up the box about a missing picture.
  EXPECT_EQ(missing_boxes_, 0);
}

// Runs the commands where there is no current record, first with an empty log and then with a
// filter that matches nothing. In the second case the log does have a record, and neither the
// post, the delete nor the search may touch or find it.
TEST_F(WindowTest, CommandsOnAnEmptyLogDoNotStopTheProgram) {
  TForm1& f = Open();
  ASSERT_EQ(f.Label8->text(), "0");
  Click(f.PrevRec);
  Click(f.nextRec);
  Script({"no record to post", QMessageBox::Ok, {}});
  Click(f.editRec);
  // The question is asked even though there is nothing to remove. Yes then has no effect.
  Script({"Abort this record?", QMessageBox::Yes, {}});
  Click(f.abortEdit);
  Script({"Delete this record?", QMessageBox::Yes, {}});
  Click(f.BitBtn10);
  Step({"Search For", "X", 'O'});
  Step({"Could not find  X", {}, 'O'});
  Click(f.BitBtn8);
  Click(f.BitBtn1);
  Click(f.BitBtn9);
  EXPECT_EQ(f.AboutBox->Label6->text(), "0");
  EXPECT_EQ(Disk().size(), 0u);
  EXPECT_EQ(f.Label8->text(), "0");

  // The same with a record that the filter keeps out.
  Seed({{"CALL", "K1"}, {"CAT", "CQ"}});
  // The one record is CQ, so the filter YL leaves the grid without rows.
  f.ComboBox1->setCurrentText("YL");
  ASSERT_EQ(f.TzGrid1->Model()->rowCount(), 0);
  Click(f.PrevRec);
  Click(f.nextRec);
  Script({"no record to post", QMessageBox::Ok, {}});
  Click(f.editRec);
  Script({"Delete this record?", QMessageBox::Yes, {}});
  Click(f.BitBtn10);
  // K1 is the call of the hidden record. That it is not found shows that the search keeps to the
  // filter.
  Step({"Search For", "K1", 'O'});
  Step({"Could not find  K1", {}, 'O'});
  Click(f.BitBtn8);
  // The record survived the delete answered with Yes above, because the filter keeps it from being
  // the current one.
  ASSERT_EQ(Disk().size(), 1u);
  EXPECT_EQ(Disk()[0]["CALL"], "K1");
}

// Removing the last record leaves no neighbour to move to, so the window has to settle on an empty
// log with a count of 0.
TEST_F(WindowTest, DeletingTheOnlyRecordLeavesAnEmptyLog) {
  TForm1& f = Open();
  SeedCalls({"ONLY"});
  Script({"Delete", QMessageBox::Yes, {}});
  Click(f.BitBtn10);
  EXPECT_EQ(Disk().size(), 0u);
  EXPECT_EQ(f.Label8->text(), "0");
}

// Walks the index order in both directions and presses each button again at its end. After two
// extra presses of Next on C, the first Prior must lead to B: the surplus presses may not leave
// the position beyond the last record.
TEST_F(WindowTest, PriorAndNextStopAtBothEnds) {
  TForm1& f = Open();
  for (const char* pic : {"A.BMP", "B.BMP", "C.BMP"}) MakePicture(pic);
  SeedCalls({"C", "A", "B"});  // call-sign order: A B C
  ASSERT_EQ(Current("CALL"), "A");
  const struct {
    QPushButton* button;
    const char* call;
  } steps[] = {{f.PrevRec, "A"}, {f.nextRec, "B"}, {f.nextRec, "C"}, {f.nextRec, "C"},
               {f.nextRec, "C"}, {f.PrevRec, "B"}, {f.PrevRec, "A"}, {f.PrevRec, "A"}};
  for (const auto& s : steps) {
    Click(s.button);
    EXPECT_EQ(Current("CALL"), s.call);
    EXPECT_EQ(f.TzEdit1->text(), s.call);
    EXPECT_EQ(f.Label16->text(), QString(s.call) + ".BMP");
    // The rows are in call order, so the letter gives the row: A is 0, B is 1, C is 2.
    EXPECT_EQ(f.TzGrid1->Model()->CurrentRow(), s.call[0] - 'A');
  }
}

// The search begins at the top whatever record is current: it starts on B2 and still finds A1
// first, then C3 and D4. The text may stand in different fields and anywhere within them, as
// PARKVIEW-like words, PARKSIDE and OLD PARK show.
TEST_F(WindowTest, SearchVisitsEveryHitUntilNoAndReportsNone) {
  TForm1& f = Open();
  Seed({{"CALL", "A1"}, {"REM", "PARK VIEW"}});
  Seed({{"CALL", "B2"}, {"REM", "CITY"}});
  Seed({{"CALL", "C3"}, {"QTH", "PARKSIDE"}});
  Seed({{"CALL", "D4"}, {"REM", "OLD PARK"}});
  Log().Go(2);  // B2
  // Yes, Yes, then No stops on the third hit.
  Step({"Search For", "PARK", 'O'});
  Step({"Continue to look for PARK?", {}, 'Y'});
  Step({"Continue to look for PARK?", {}, 'Y'});
  Step({"Continue to look for PARK?", {}, 'N'});
  Click(f.BitBtn8);
  EXPECT_EQ(f.SearchText, "PARK");
  // Counts the hits by their questions; the comparison adds 1 for each text that starts with
  // "Continue".
  int hits = 0;
  for (const QString& t : dialog_texts_) hits += t.startsWith("Continue");
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(Current("CALL"), "D4");

  // The prompt starts with the last text; no hit goes back to where it was.
  Log().Go(2);
  Step({"Search For", "NOWHERE", 'O'});
  Step({"Could not find  NOWHERE", {}, 'O'});
  // The earlier hits may have raised the box about a missing picture too, so the count is compared
  // with its value just before the search.
  int boxes = missing_boxes_;
  Click(f.BitBtn8);
  EXPECT_EQ(Current("CALL"), "B2");
  EXPECT_EQ(missing_boxes_, boxes + 1);  // its picture is missing, and said so

  // Cancel changes nothing.
  Step({"Search For", {}, 'C'});
  Click(f.BitBtn8);
  EXPECT_EQ(Current("CALL"), "B2");
  // The text of the last completed search stays, even though that search found nothing.
  EXPECT_EQ(f.SearchText, "NOWHERE");
}

// What each box of the search looks like: its caption, icon, buttons and,
// for the prompt, the last search text without its padding.
TEST_F(WindowTest, SearchBoxesShowTheirCaptionsIconsAndTheLastText) {
  TForm1& f = Open();
  Seed({{"CALL", "A1"}, {"REM", "PARK VIEW"}});
  Seed({{"CALL", "B2"}});
  Log().Go(2);
  // Set directly, as if an earlier search had left it, to see it offered in the first prompt.
  f.SearchText = "PARK";
  struct Seen {
    QString title;
    char icon;
    QString text, edit;
    QStringList buttons;
  };
  std::vector<Seen> seen;
  // One entry for each box in the order they open: the text to type, where an empty one leaves the
  // edit as it is, and the letter of the button to press.
  const std::vector<std::pair<QString, char>> answers = {
      {"", 'O'}, {"", 'Y'}, {"", 'O'}, {"PARKSIDE", 'O'}, {"", 'O'}};
  // Records each box before answering it, since pressing a button closes the box. The function
  // refers to seen and answers by reference, so both must outlive the searches below.
  kelvane::SetDialogAnswerer([&](TDialogForm& form) {
    Seen s{form.windowTitle(),
           form.IconLetter(),
           form.MessageLabel()->text(),
           form.Edit() ? form.Edit()->text() : QString("(none)"),
           {}};
    for (QPushButton* b : form.Buttons()) s.buttons << b->text();
    seen.push_back(s);
    // An unexpected sixth box ends the function here, before it reads past the end of the answers.
    ASSERT_LE(seen.size(), answers.size()) << s.text.toStdString();
    auto [typed, press] = answers[seen.size() - 1];
    if (form.Edit() && !typed.isEmpty()) form.Edit()->setText(typed);
    // Buttons() counts from 0 but LetterOf() from 1, hence i + 1.
    for (size_t i = 0; i < form.Buttons().size(); ++i)
      if (form.LetterOf(static_cast<int>(i + 1)) == press) return form.Buttons()[i]->click();
    // Reached when no button has the wanted letter. The box is closed anyway so that the test
    // fails in the comparisons and does not wait.
    form.done(0);
  });
  Click(f.BitBtn8);  // PARK: one hit, "Yes" looks on, none more
  Click(f.BitBtn8);  // PARKSIDE: none
  ASSERT_EQ(seen.size(), 5u);
  // The titles are compared exactly: the two kinds of box differ by a blank at the end. The third
  // box says that PARK could not be found although there was one hit, as it reports that no
  // further one follows. The fourth shows PARK, the text searched before PARKSIDE was typed over
  // it.
  const Seen want[] = {
      {"Record Search", '?', "Search For: ", "PARK", {"&Ok", "&Cancel"}},
      {"Record Search", '?', "Continue to look for PARK?", "(none)", {"Yes", "No"}},
      {"Record Search ", 'I', "Could not find  PARK", "(none)", {"&Ok"}},
      {"Record Search", '?', "Search For: ", "PARK", {"&Ok", "&Cancel"}},
      {"Record Search ", 'I', "Could not find  PARKSIDE", "(none)", {"&Ok"}},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].title, want[i].title);
    EXPECT_EQ(seen[i].icon, want[i].icon);
    EXPECT_EQ(seen[i].text, want[i].text);
    EXPECT_EQ(seen[i].edit, want[i].edit);
    EXPECT_EQ(seen[i].buttons, want[i].buttons);
  }
  EXPECT_EQ(f.SearchText, "PARKSIDE");
  EXPECT_EQ(Current("CALL"), "B2");  // back where the search started
}

// Esc must have the effect of Cancel even after a text has been typed.
TEST_F(WindowTest, EscClosesTheSearchPromptAsCancelDoes) {
  TForm1& f = Open();
  SeedCalls({"A", "B"});
  Click(f.nextRec);
  int prompts = 0;
  kelvane::SetDialogAnswerer([&](TDialogForm& form) {
    ++prompts;
    ASSERT_NE(form.Edit(), nullptr);
    // A is a call in the log, so if Esc were taken for Ok the search would leave B and keep the
    // text, and both checks at the end would fail.
    form.Edit()->setText("A");
    QTest::keyClick(form.Edit(), Qt::Key_Escape);
    // The result is the position of the button counted from 1, and Cancel is the second.
    EXPECT_EQ(form.result(), 2);  // the Cancel button's
  });
  Click(f.BitBtn8);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Current("CALL"), "B");
  EXPECT_EQ(f.SearchText, "");
}

// Covers the two ways the box acts on the log: a complete entry sets the filter, while part of a
// word leaves the filter as it was and goes to the first record it lets through.
TEST_F(WindowTest, FilterEntriesSelectTheirCategoryAndTypingOnlyMovesToTheTop) {
  TForm1& f = Open();
  const char* cats[] = {"CQ", "CQDX", "MUGSHOT", "73", "AIRCRAFT", "XMAS", "CQ"};
  for (int i = 0; i < 7; ++i)
    Seed({{"CALL", std::string(1, static_cast<char>('A' + i))}, {"CAT", cats[i]}});
  // Returns the calls the grid would show, joined by commas. The row count under a filter grows as
  // rows are fetched, so everything is fetched before the rows are read.
  auto visible = [&] {
    GridModel* m = f.TzGrid1->Model();
    while (m->canFetchMore({})) m->fetchMore({});
    QStringList calls;
    for (int r = 0; r < m->rowCount(); ++r) calls << m->data(m->index(r, 0)).toString();
    return calls.join(',');
  };
  const struct {
    const char* entry;
    const char* calls;
  } cases[] = {
      {"CQ", "A,B,G"},  // every category beginning with CQ
      {"MUGSHOT", "C"}, {"73", "D"}, {"AIRCRAFT", "E"},
      {"XMAS", "F"},    {"YL", ""},  {"NO FILTER", "A,B,C,D,E,F,G"},
  };
  for (const auto& c : cases) {
    f.ComboBox1->setCurrentText(c.entry);
    EXPECT_EQ(visible().toStdString(), c.calls) << c.entry;
    // For YL no record is left, so there is no current call to compare.
    if (*c.calls) {
      EXPECT_EQ(Current("CALL"), std::string(c.calls, 1)) << c.entry;
    }
  }
  // Typing a part of a word: the filter stays, the first record becomes current.
  f.ComboBox1->setCurrentText("MUGSHOT");
  Log().GoTop();
  f.ComboBox1->lineEdit()->clear();
  // Record 5 is E, an AIRCRAFT that the filter MUGSHOT keeps out. Starting there, the typing has
  // to bring the position back to C for the last check to hold.
  Log().Go(5);
  // Typed with the focus in the list, as a user types: nothing completes the
  // word on the way.
  f.ComboBox1->lineEdit()->setFocus();
  QTest::keyClicks(f.ComboBox1->lineEdit(), "CAR");  // on the way to CARTOONS
  // A box that completed words by itself would show more than the three letters typed.
  EXPECT_EQ(f.ComboBox1->currentText(), "CAR");
  EXPECT_EQ(visible().toStdString(), "C");
  EXPECT_EQ(Current("CALL"), "C");
}

// No entry has been chosen before, so the filter must come from the typing alone. The first key
// gives 7, which is no entry; the second completes 73 and leaves one row.
TEST_F(WindowTest, TypingACategoryIntoTheFreshFilterListSetsItsFilter) {
  TForm1& f = Open();
  Seed({{"CALL", "A"}, {"CAT", "CQ"}});
  Seed({{"CALL", "B"}, {"CAT", "73"}});
  f.ComboBox1->lineEdit()->setFocus();
  QTest::keyClicks(f.ComboBox1->lineEdit(), "73");
  EXPECT_EQ(f.ComboBox1->currentText(), "73");
  EXPECT_EQ(f.TzGrid1->Model()->rowCount(), 1);
  EXPECT_EQ(Current("CALL"), "B");
  // Blanks around the word do not keep the filter from being set.
  f.ComboBox1->setCurrentText(" CQ ");
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(f.TzGrid1->Model()->rowCount(), 1);
}

// The copied text is the address followed by one blank. A record without an address must not
// overwrite what the clipboard holds.
TEST_F(WindowTest, AddressesGoToTheClipboardWithATrailingBlank) {
  TForm1& f = Open();
  Seed({{"CALL", "A"}, {"EMAIL", "a@b.org"}, {"HPAGE", "http://a.example/"}});
  Seed({{"CALL", "B"}});
  Log().GoTop();
  QClipboard* clip = QApplication::clipboard();
  Click(f.BitBtn1);
  EXPECT_EQ(clip->text(), "a@b.org ");
  Click(f.BitBtn3);
  EXPECT_EQ(clip->text(), "http://a.example/ ");
  // B has no addresses, so the home page copied from A is still there after the command.
  Click(f.nextRec);
  Click(f.BitBtn1);
  EXPECT_EQ(clip->text(), "http://a.example/ ");  // empty address: unchanged
}

// Takes a picture from the clipboard through the question, the save dialog, the file and the new
// record. The extension chosen in the dialog decides the format, and the first two bytes of the
// file prove it: FF D8 for JPEG, BM for a bitmap.
TEST_F(WindowTest, PasteAndAddSavesJpegOrBitmapAndAddsARecord) {
  const struct {
    const char* file;
    const char* magic;
  } cases[] = {{"PASTED.JPG", "\xFF\xD8"}, {"PASTED.BMP", "BM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    form_.reset();
    std::remove(dir_.File("vestra.dbf").c_str());
    std::remove(dir_.File("call.ndx").c_str());
    TForm1& f = Open();
    Seed({{"CALL", "K1"}, {"CAT", "YL"}});
    QImage card(100, 60, QImage::Format_ARGB32);
    card.fill(QColor(200, 40, 40));
    QApplication::clipboard()->setImage(card);
    // The answers are queued in the order the window asks: first the question, then the file
    // dialog, whose answer is the path.
    Script({"Do you want to paste the clipboard image into the DateBase ", QMessageBox::Yes, {}});
    Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File(c.file))});
    Click(f.CMDsAVE);
    std::string bytes = ReadFileBytes(dir_.File(c.file));
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 2), c.magic);
    std::vector<DiskRecord> disk = Disk();
    ASSERT_EQ(disk.size(), 2u);
    // The dialog returned a full path; the field receives just the file name, which has room in
    // its 12 characters.
    EXPECT_EQ(disk[1]["PIXNAME"], c.file);
    EXPECT_EQ(disk[1]["CAT"], "YL");  // the category of the record current before
    EXPECT_EQ(disk[1]["CALL"], "");
    EXPECT_EQ(f.Label8->text(), "2");
    EXPECT_EQ(f.Label16->text(), c.file);
    // The file is loaded again by a separate bitmap, so the figures come from the disk and not
    // from the picture on show. The card has 32 bits per pixel with alpha; the saved file has 24.
    TLEADBitmap check;
    check.LoadPicture(QString::fromStdString(dir_.File(c.file)));
    EXPECT_EQ(check.BitsPerPixel(), 24);
    EXPECT_EQ(check.PictureWidth(), 100);
  }
  // Cancel in the save dialog: picture shown, nothing saved or added.
  QImage other(30, 20, QImage::Format_RGB32);
  other.fill(Qt::green);
  QApplication::clipboard()->setImage(other);
  Script({"Do you want to paste", QMessageBox::Yes, {}});
  Script({"", QMessageBox::NoButton, {}});
  // The window of the last round is still open; F() reaches it, since f ended with the loop. The
  // paste comes before the save dialog, so the picture changes even when the dialog is cancelled.
  Click(F().CMDsAVE);
  EXPECT_EQ(F().LEADBitmap1->PictureWidth(), 30);
  EXPECT_EQ(Disk().size(), 2u);
  // No: not even pasted.
  Script({"Do you want to paste", QMessageBox::No, {}});
  Click(F().CMDsAVE);
  EXPECT_EQ(Disk().size(), 2u);
}

// Pastes without saving, copies the picture back and reads its figures in the about box, so the
// three commands have to agree on the same picture.
TEST_F(WindowTest, PasteWithoutSaveCopyAndAboutShowThePicturesFigures) {
  TForm1& f = Open();
  SeedCalls({"A", "B"});
  // A clipboard with text but no image must leave the picture box empty.
  QApplication::clipboard()->setText("text only");
  Click(f.BitBtn5);
  EXPECT_FALSE(f.LEADBitmap1->HasPicture());
  QImage card(123, 45, QImage::Format_RGB32);
  card.fill(Qt::blue);
  QApplication::clipboard()->setImage(card);
  Click(f.BitBtn5);
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 123);
  // Replaces the image on the clipboard, so the one found after the copy can only come from the
  // picture box.
  QApplication::clipboard()->setText("gone");
  Click(f.BitBtn4);
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(123, 45));
  Click(f.BitBtn9);
  EXPECT_TRUE(f.AboutBox->isVisible());
  EXPECT_EQ(f.AboutBox->windowTitle(), "About Kelvane");
  EXPECT_EQ(f.AboutBox->Label6->text(), "2");
  EXPECT_EQ(f.AboutBox->FWidth->text(), "123");
  EXPECT_EQ(f.AboutBox->FHeight->text(), "45");
  // The card is held with 32 bits per pixel but has no alpha channel, and the picture counts as
  // 24.
  EXPECT_EQ(f.AboutBox->FBits->text(), "24");
  Click(f.AboutBox->OKButton);
  EXPECT_FALSE(f.AboutBox->isVisible());
}

// The picture is shown from the place where it was picked, but the record keeps the bare name. A
// file from another directory is therefore visible now and missing at the next look.
TEST_F(WindowTest, FindFileNameStoresTheNameAndShowsThePicture) {
  TForm1& f = Open();
  SeedCalls({"A"});
  kelvane::testing::TempDir elsewhere;
  QImage img(77, 33, QImage::Format_RGB32);
  img.fill(Qt::yellow);
  ASSERT_TRUE(img.save(QString::fromStdString(elsewhere.File("far.png")), "PNG"));
  Script({"", QMessageBox::NoButton, QString::fromStdString(elsewhere.File("far.png"))});
  Click(f.BitBtn6);
  EXPECT_EQ(Disk()[0]["PIXNAME"], "far.png");
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 77);
  EXPECT_EQ(f.Label16->text(), "far.png");
  // Later the picture is looked for in the program's directory only.
  int boxes = missing_boxes_;
  Click(f.BitBtn12);
  EXPECT_EQ(missing_boxes_, boxes + 1);
  // A name longer than the field is refused, nothing stored.
  ASSERT_TRUE(img.save(QString::fromStdString(dir_.File("a-very-long-name.png")), "PNG"));
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("a-very-long-name.png"))});
  Script({"at most 12 characters", QMessageBox::Ok, {}});
  Click(f.BitBtn6);
  EXPECT_EQ(Disk()[0]["PIXNAME"], "far.png");
}

// The missing picture is announced by a box on the first request for it; after that the
// placeholder in the picture box is the notice. Switching to a different record without a picture
// makes one new box due.
TEST_F(WindowTest, MissingPictureIsToldOnceByTheShowCommandOnly) {
  TForm1& f = Open();
  Seed({{"CALL", "A"}, {"PIXNAME", "GONE.JPG"}});
  Log().GoTop();
  Click(f.BitBtn12);
  EXPECT_EQ(missing_boxes_, 1);
  EXPECT_EQ(f.LEADBitmap1->PlaceholderText(), "GONE.JPG\nnot found");
  // Returning to the window, or asking again, says nothing more: the
  // placeholder tells.
  QEvent activate(QEvent::WindowActivate);
  // The activation is sent before and after the quiet period ends, so the silence cannot be due to
  // that period alone.
  QApplication::sendEvent(&f, &activate);
  EndOwnDialogQuietPeriod();
  QApplication::sendEvent(&f, &activate);
  Click(f.BitBtn12);
  EXPECT_EQ(missing_boxes_, 1);
  // The blank name of a record without picture is told once as well.
  EndOwnDialogQuietPeriod();
  Seed({{"CALL", "B"}});
  Click(f.BitBtn12);
  EXPECT_EQ(missing_boxes_, 2);
  EXPECT_EQ(f.LEADBitmap1->PlaceholderText(), "No picture");
}

// The window's own boxes: the icon and buttons of each question, and the
// filters of the two file dialogs.
TEST_F(WindowTest, BoxesAndFileDialogsHaveTheirIconsButtonsAndFilters) {
  TForm1& f = Open();
  Seed({{"CALL", "A"}, {"PIXNAME", "GONE.JPG"}});
  Log().GoTop();
  // Drops what was recorded up to here, so that the list holds the boxes of the commands below and
  // lines up with the table.
  asked_.clear();
  Script({"Quit", QMessageBox::No, {}});
  Click(f.Button1);
  Script({"Abort", QMessageBox::No, {}});
  Click(f.abortEdit);
  Script({"Delete", QMessageBox::No, {}});
  Click(f.BitBtn10);
  Click(f.BitBtn12);  // the picture is missing
  QImage card(20, 10, QImage::Format_RGB32);
  card.fill(Qt::blue);
  QApplication::clipboard()->setImage(card);
  // A save into a directory that does not exist fails.
  Script({"paste the clipboard", QMessageBox::Yes, {}});
  // The question has been answered with Yes, so the failure comes at the writing of the file. It
  // must end in an error box and without a new record, which the last check of the test confirms.
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("no/such/dir/X.JPG"))});
  Script({"Error Saving Image File", QMessageBox::Ok, {}});
  Click(f.CMDsAVE);
  Script({"", QMessageBox::NoButton, {}});  // Cancel
  Click(f.BitBtn6);

  const auto yes_no = QMessageBox::Yes | QMessageBox::No;
  const struct {
    ModalKind kind;
    const char* text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // The rows follow the order of the clicks above: seven commands, of which the paste accounts
    // for three boxes. Changing the order of the clicks means changing the rows too.
    const char* filter;
  } want[] = {
      {ModalKind::kMessage, "Are you sure that you want to Quit,  Exit now?",
       QMessageBox::Information, yes_no, ""},
      {ModalKind::kMessage, "Are You sure You want to Abort this record?", QMessageBox::Information,
       yes_no, ""},
      {ModalKind::kMessage, "Are You sure You want to Delete this record?",
       QMessageBox::Information, yes_no, ""},
      {ModalKind::kMessage, "File Name does not exist", QMessageBox::Information, QMessageBox::Ok,
       ""},
      {ModalKind::kMessage, "Do you want to paste the clipboard image into the DateBase ",
       QMessageBox::Information, yes_no, ""},
      {ModalKind::kSaveFile, "", QMessageBox::NoIcon, QMessageBox::NoButton,
       "Jpeg  (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp"},
      {ModalKind::kMessage, "Error Saving Image File", QMessageBox::Critical, QMessageBox::Ok, ""},
      {ModalKind::kOpenFile, "", QMessageBox::NoIcon, QMessageBox::NoButton,
       "Jpeg|*.JPG|Windows BitMaps|*.BMP|PC Paintbrush|*.PCX|Portable Network Graphics|*.PNG|"
       "Truevision Targa|*.TGA|Tagged File Format|*.TIF|WordPerfect Bitmap|*.WPG"},
  };
  // Checked first, because the loop indexes asked_ by the length of the table.
  ASSERT_EQ(asked_.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const Asked& a = asked_[i];
    EXPECT_EQ(a.kind, want[i].kind);
    // Messages are compared by text, icon and buttons, file dialogs by their filter; the other
    // columns are filled in but not compared.
    if (a.kind == ModalKind::kMessage) {
      EXPECT_EQ(a.text, want[i].text);
      EXPECT_EQ(a.icon, want[i].icon);
      EXPECT_EQ(a.buttons, want[i].buttons);
    } else {
      EXPECT_EQ(a.filter, want[i].filter);
    }
  }
  EXPECT_EQ(Log().RecCount(), 1);  // nothing was added
}

// The window closes after Yes alone. The same window is asked twice, so No must leave it able to
// ask again.
TEST_F(WindowTest, QuitAsksAndNoKeepsTheWindow) {
  TForm1& f = Open();
  Script({"Are you sure that you want to Quit,  Exit now?", QMessageBox::No, {}});
  Click(f.Button1);
  EXPECT_TRUE(f.isVisible());
  Script({"Are you sure that you want to Quit,  Exit now?", QMessageBox::Yes, {}});
  Click(f.Button1);
  EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowTest, HelpShowsTheHelpFileDescribingEveryCommand) {
  TForm1& f = Open();
  Click(f.BitBtn11);
  ASSERT_TRUE(f.Help->isVisible());
  // Plain text drops the markup of the page, so a phrase is found even when part of it is set in
  // bold or is a link.
  QString text = f.Help->Browser()->toPlainText();
  // The phrases are the hints of the buttons together with captions, a question and some keys.
  // Rewording a hint in the window calls for the same change in the help text.
  for (const char* command : {"Move to Prior Record",
                              "Move to Next Record",
                              "Add a New Record",
                              "Post Record to Database",
                              "Aborts the Edit",
                              "Deletes Current Record",
                              "Click to display Picture",
                              "Copies the Email Address to ClipBoard",
                              "Copies HomePage Address to ClipBoard",
                              "Find Record in Database",
                              "Paste Clipboard in Pix Box, and ADD new record",
                              "Paste Clipboard into PictureBox No Save",
                              "Copies Picture Box to Clipboard",
                              "Find File Name",
                              "Displays Information",
                              "Table Filter",
                              "Quit",
                              "Post the changes?",
                              "Ctrl+N",
                              "Ctrl+S",
                              "F3",
                              "F11",
                              "1:1",
                              "Full screen"})
    EXPECT_TRUE(text.contains(command)) << command;
}

// Raises an engine error by hand and checks both effects: the halt is recorded once with the
// error's code, and the last box shown carries the halt caption and the name of the failed
// operation.
TEST_F(WindowTest, AnEngineErrorShownEndsTheProgramThroughTheHaltBox) {
  Open();
  kelvane::SetError(212, "Invalid record number [GO]");
  ASSERT_EQ(halt_log_.size(), 1u);
  EXPECT_EQ(halt_log_[0], 212);
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back().caption, "Program halted.");
  EXPECT_TRUE(asked_.back().text.contains("[GO]"));
  halt_log_.clear();
}

}  // namespace
}  // namespace kelvane::app::testing
