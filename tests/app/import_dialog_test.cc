// The import's choice as the user sees it: the dialog is there before the
// thumbnails of large pictures are decoded (they come in afterwards, off the
// window thread); a file that is no picture keeps its blank; what stays
// checked is what is imported.
#include "app/import_dialog.h"

#include <QListWidget>
#include <QTest>

#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

QSize IconSize(QListWidget* list, int row) {
  return list->item(row)->icon().availableSizes().value(0);
}

TEST_F(WindowTest, TheImportChoiceShowsThumbnailsAsTheyAreDecoded) {
  EnsureApp();
  MakePicture("LARGE.PNG", 4800, 3000);
  MakePicture("SMALL.PNG", 80, 60);
  kelvane::testing::WriteFileBytes(dir_.File("BROKEN.JPG"), "no picture here");
  const QStringList offered = {QString::fromStdString(dir_.File("LARGE.PNG")),
                               QString::fromStdString(dir_.File("SMALL.PNG")),
                               QString::fromStdString(dir_.File("BROKEN.JPG"))};
  ImportChoiceDialog dialog(nullptr, "3 pictures not yet in the log", offered, {"CQ", "MISC"});
  QListWidget* list = dialog.List();
  ASSERT_EQ(list->count(), 3);
  // Made without waiting for a single picture: every row shows its blank.
  EXPECT_EQ(dialog.Pending(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(IconSize(list, row), QSize(160, 120)) << row;

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Pending() == 0; }, 30000));
  EXPECT_EQ(IconSize(list, 0), QSize(160, 100));  // 4800 x 3000 fitted
  EXPECT_EQ(IconSize(list, 1), QSize(80, 60));    // never enlarged
  EXPECT_EQ(IconSize(list, 2), QSize(160, 120));  // the blank stays

  list->item(1)->setCheckState(Qt::Unchecked);
  ImportChoice choice = dialog.Choice();
  EXPECT_EQ(choice.files, QStringList({offered[0], offered[2]}));
  EXPECT_EQ(choice.category, "CQ");
}

}  // namespace
}  // namespace kelvane::app::testing
