// The view kept between runs (in the test's own settings file): the
// window's size, the picture 1:1, and the night view with the form's own
// colours darkened.
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

#include "app/about_box.h"
#include "app/help_window.h"
#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

bool Dark(const QColor& c) {
  return c.lightness() < 80;
}

TEST_F(WindowTest, TheNightViewDarkensTheFormAndKeepsItsColoursRoles) {
  TForm1& f = Open();
  SeedCalls({"A"});
  ASSERT_FALSE(f.NightView->isChecked());
  ASSERT_FALSE(Dark(f.palette().color(QPalette::Window)));
  QColor day_panel = f.Panel1->palette().color(QPalette::Window);
  f.NightView->trigger();
  EXPECT_TRUE(Dark(f.palette().color(QPalette::Window)));
  EXPECT_FALSE(Dark(f.palette().color(QPalette::WindowText)));
  // The navy panel stays a dark blue, the edits' text blue, the picture's
  // name and the count red: darkened, not dropped.
  QColor panel = f.Panel1->palette().color(QPalette::Window);
  EXPECT_NE(panel, day_panel);
  EXPECT_GT(panel.blue(), panel.red());
  EXPECT_TRUE(Dark(f.TzEdit3->palette().color(QPalette::Base)));
  QColor text = f.TzEdit3->palette().color(QPalette::Text);
  EXPECT_GT(text.blue(), text.red());
  EXPECT_FALSE(Dark(text));
  QColor name = f.Label16->palette().color(QPalette::WindowText);
  EXPECT_GT(name.red(), name.blue());
  EXPECT_TRUE(Dark(f.LEADBitmap1->palette().color(QPalette::Window)));
  // The program's other windows are dark too, made before or after.
  auto message = std::make_unique<QMessageBox>(QMessageBox::Question, "Kelvane", "Sure?",
                                               QMessageBox::Yes | QMessageBox::No, &f);
  for (QWidget* w : {static_cast<QWidget*>(f.AboutBox), static_cast<QWidget*>(f.Help),
                     static_cast<QWidget*>(message.get())}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_TRUE(Dark(w->palette().color(QPalette::Window)));
    EXPECT_FALSE(Dark(w->palette().color(QPalette::WindowText)));
  }
  // The help's links read on its dark page.
  QPalette help = f.Help->palette();
  auto luminance = [](const QColor& c) {
    return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
  };
  EXPECT_GT(luminance(help.color(QPalette::Link)) - luminance(help.color(QPalette::Base)), 100);
  // Back to the day.
  f.NightView->trigger();
  EXPECT_EQ(f.Panel1->palette().color(QPalette::Window), day_panel);
  EXPECT_FALSE(Dark(f.palette().color(QPalette::Window)));
  EXPECT_FALSE(Dark(f.AboutBox->palette().color(QPalette::Window)));
  EXPECT_FALSE(Dark(message->palette().color(QPalette::Window)));
}

TEST_F(WindowTest, SizeAndViewChoicesAreKeptBetweenRuns) {
  {
    TForm1& f = Open();
    f.resize(900, 700);
    f.ActualSize->click();
    f.NightView->trigger();
    QApplication::processEvents();
    form_.reset();
  }
  TForm1& f = Open();
  EXPECT_EQ(f.size(), QSize(900, 700));
  EXPECT_TRUE(f.ActualSize->isChecked());
  EXPECT_TRUE(f.LEADBitmap1->ActualSize());
  EXPECT_TRUE(f.NightView->isChecked());
  EXPECT_TRUE(Dark(f.palette().color(QPalette::Window)));
  // The settings are the test's own file, never the user's.
  EXPECT_TRUE(QFileInfo(SettingsFile()).isFile());
}

}  // namespace
}  // namespace kelvane::app::testing
