// The pictures of the records in the window: names in any letter case,
// and records whose picture is missing.
#include <QClipboard>
#include <QTest>

#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

TEST_F(WindowTest, PictureNamesAreFoundWhateverTheirCaseAndStoredAsTyped) {
  TForm1& f = Open();
  Seed({{"CALL", "K1"}, {"CAT", "YL"}});
  // Paste and add saves a lower-case name; posting the typed call keeps it.
  QImage card(100, 60, QImage::Format_RGB32);
  card.fill(QColor(200, 40, 40));
  QApplication::clipboard()->setImage(card);
  Script({"paste the clipboard image", QMessageBox::Yes, {}});
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("pasted1.jpg"))});
  Click(f.CMDsAVE);
  ASSERT_EQ(Disk().size(), 2u);
  EXPECT_EQ(Disk()[1]["PIXNAME"], "pasted1.jpg");
  EXPECT_EQ(f.TzEdit10->text(), "pasted1.jpg");
  f.TzEdit1->setFocus();
  Type(f.TzEdit1, "dl2abc");
  Click(f.editRec);
  EXPECT_EQ(Disk()[1]["CALL"], "DL2ABC");
  EXPECT_EQ(Disk()[1]["PIXNAME"], "pasted1.jpg");
  EXPECT_EQ(f.Label16->text(), "pasted1.jpg");
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 100);

  // A name stored in capitals finds the file saved in small letters, and
  // the other way round.
  MakePicture("upper.png", 33, 22);
  MakePicture("lower.PNG", 44, 22);
  Seed({{"CALL", "A1"}, {"PIXNAME", "UPPER.PNG"}});
  Seed({{"CALL", "A2"}, {"PIXNAME", "lower.png"}});
  Log().GoTop();
  f.TzGrid1->TableChanged();
  ASSERT_EQ(Current("CALL"), "A1");
  Click(f.BitBtn12);
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 33);
  EXPECT_EQ(f.Label16->text(), "UPPER.PNG");
  Click(f.nextRec);
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 44);
  EXPECT_EQ(missing_boxes_, 0);
}

TEST_F(WindowTest, AMissingPictureShowsItsPlaceholderAndEveryCommandGoesOn) {
  TForm1& f = Open();
  MakePicture("B.BMP", 50, 40);
  Seed({{"CALL", "A"}, {"PIXNAME", "GONE.JPG"}, {"REM", "FIRST"}});
  Seed({{"CALL", "B"}, {"PIXNAME", "B.BMP"}});
  Seed({{"CALL", "C"}});
  Log().GoTop();
  f.TzGrid1->TableChanged();
  const struct {
    QPushButton* button;
    const char* call;
    const char* placeholder;  // "" when the picture is shown
  } moves[] = {{f.nextRec, "B", ""},
               {f.nextRec, "C", "No picture"},
               {f.PrevRec, "B", ""},
               {f.PrevRec, "A", "GONE.JPG\nnot found"}};
  for (const auto& m : moves) {
    Click(m.button);
    EXPECT_EQ(Current("CALL"), m.call);
    EXPECT_EQ(f.LEADBitmap1->PlaceholderText(), m.placeholder) << m.call;
    EXPECT_EQ(f.LEADBitmap1->HasPicture(), !*m.placeholder) << m.call;
  }
  EXPECT_EQ(f.Label16->text(), "GONE.JPG");
  // A click in the grid shows that record's picture.
  QTest::mouseClick(f.TzGrid1->viewport(), Qt::LeftButton, Qt::NoModifier,
                    f.TzGrid1->visualRect(f.TzGrid1->IndexOfRow(1)).center());
  EXPECT_EQ(Current("CALL"), "B");
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 50);
  EXPECT_EQ(f.Label16->text(), "B.BMP");
  EXPECT_EQ(missing_boxes_, 0);

  // A search from the record with the missing picture: the hit, then the
  // end of the search says "Could not find", and the missing picture is
  // told once.
  Log().GoTop();
  Step({"Search For", "FIRST", 'O'});
  Step({"Continue to look for FIRST?", {}, 'Y'});
  Step({"Could not find  FIRST", {}, 'O'});
  Click(f.BitBtn8);
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(missing_boxes_, 1);
  Step({"Search For", "NOWHERE", 'O'});
  Step({"Could not find  NOWHERE", {}, 'O'});
  Click(f.BitBtn8);
  EXPECT_EQ(missing_boxes_, 1);
}

TEST_F(WindowTest, AnEmptyLogOpensWithoutABox) {
  TForm1& f = Open();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&f, &activate);
  QApplication::processEvents();
  EXPECT_EQ(missing_boxes_, 0);
  EXPECT_EQ(f.LEADBitmap1->PlaceholderText(), "No picture");
}

}  // namespace
}  // namespace kelvane::app::testing
