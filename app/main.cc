// kelvane: the SSTV picture logbook. It takes no arguments; the log
// (vestra.dbf, call.ndx) is in the directory it is started from.
#include <QApplication>

#include "app/main_window.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kelvane::app::StartKelvane();
  kelvane::app::TForm1 form;
  form.show();
  app.exec();
  return 0;
}
