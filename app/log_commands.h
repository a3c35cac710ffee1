// The window's commands beyond the form, in the menu bar's "Log" menu: the
// picture folder (a setting kept between runs), the import of received
// pictures, and the exports of the log (ADIF, CSV, an HTML gallery) under
// the table's filter, in its index order. Owned by the main window; works through its LogTable and
// its public controls.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/gallery_model.h"

class QAction;
class QMenu;
class QPushButton;

namespace kelvane::app {

class GalleryView;
class PictureImport;
class TForm1;
class WindowSettings;

class LogCommands : public QObject {
  Q_OBJECT
 public:
  explicit LogCommands(TForm1* form);
  ~LogCommands() override;

  // The picture folder the window starts with, given the program's own
  // folder; tells the user once (ever) when the pictures go beside the log
  // because the program's folder cannot be written.
  QString StartPictureFolder(const QString& program_dir);

  // Handlers.
  void PictureFolderClick();
  void ExportAdifClick();
  void ExportCsvClick();
  void ExportGalleryClick();

  QMenu* LogMenu = nullptr;
  QAction *PictureFolderAction = nullptr, *ExportAdifAction = nullptr, *ExportCsvAction = nullptr,
          *ExportGalleryAction = nullptr;
  // Import of received pictures: files (Ctrl+Shift+I; also a button and an item
  // of the context menu), a folder, and the watch mode.
  QAction *ImportFilesAction = nullptr, *ImportFolderAction = nullptr, *WatchFolderAction = nullptr;
  PictureImport* Import = nullptr;
  // The gallery of the log (Ctrl+G) and the folder of its thumbnail cache
  // (the user's cache folder unless set). The gallery reads this many
  // records between two passes of the event loop.
  static constexpr int kGallerySliceRecords = 128;
  QAction* GalleryAction = nullptr;
  GalleryView* Gallery = nullptr;
  QString ThumbnailCache;
  void GalleryClick();
  // After a pack the records have other numbers: an open gallery is read
  // anew, so that its picks go to the records they show.
  void RecordsRenumbered();
  // After records were posted or added: an open gallery shows them as they
  // are now and keeps its place (scroll position, current item).
  void RecordsChanged();
  QPushButton* ImportButton = nullptr;

 private:
  // Writes one export file; tells the user when it failed.
  void WriteExport(const QString& file, const std::string& bytes);
  void TellFailure(const QString& text);
  // Reads the gallery anew from the log, under the filter in force.
  void RefillGallery();
  // What the gallery reads: the log's records in slices.
  std::function<bool(std::vector<GalleryModel::Item>&)> GalleryReader();

  TForm1* form_;
  std::unique_ptr<WindowSettings> settings_;
};

}  // namespace kelvane::app
