// The gallery: a window of thumbnails of the log's pictures in the table's
// index order and under its filter. Clicking a thumbnail makes its record
// the current one; the slideshow shows the pictures one after another.
// Thumbnails come from a cache on disk (the user's cache folder, one file
// per picture keyed by its path, size and time) and are made in the
// background, so the window never waits for them. The items themselves are
// read from the log a slice at a time, one slice per pass of the event
// loop: the engine serves one thread only, and the window goes on handling
// its events while a large log fills the gallery.
#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QLabel;
class QThreadPool;

namespace kelvane::app {

// The cache file of a picture's thumbnail in `cache_dir`: named by a digest
// of the picture's path, size and modification time.
QString ThumbnailCachePath(const QString& cache_dir, const QString& picture_path);
// The thumbnail from the cache, made (and stored) when missing or stale.
QImage CachedThumbnail(const QString& cache_dir, const QString& picture_path);
// The user's cache folder for thumbnails.
QString DefaultThumbnailCache();

class GalleryView : public QDialog {
  Q_OBJECT
 public:
  struct Item {
    int32_t recno;
    QString caption;
    QString picture;  // full path; empty when the record has none
  };
  // Adds the next slice of items to `items`; false when there are no more.
  using SliceReader = std::function<bool(std::vector<Item>& items)>;
  // `go_to` makes a record current; false when it did not (the user kept
  // typing that is not posted), which also stops the slideshow.
  GalleryView(QWidget* parent, const QString& cache_dir, std::function<bool(int32_t)> go_to);
  ~GalleryView() override;

  // Empties the gallery and fills it from `read`: the first slice at once,
  // each further one in a later pass of the event loop. A fill under way is
  // dropped.
  void Fill(SliceReader read);
  // True while slices are still to be read.
  bool Filling() const { return static_cast<bool>(read_); }
  QListWidget* List() const { return list_; }
  // Thumbnails still being made.
  int Pending() const { return pending_; }

  void StartSlideshow(int interval_ms = 3000);
  void StopSlideshow();
  bool SlideshowRunning() const { return slides_.isActive(); }
  int SlideIndex() const { return slide_; }
  QLabel* Slide() const { return slide_view_; }

 private:
  void ReadSlice();
  void Append(const std::vector<Item>& items);
  void ThumbnailReady(int row, int generation, const QImage& image);
  void NextSlide();

  QString cache_dir_;
  std::function<bool(int32_t)> go_to_;
  SliceReader read_;
  QTimer next_slice_;
  QPixmap blank_;
  QListWidget* list_;
  QLabel* slide_view_;
  QThreadPool* pool_;
  QTimer slides_;
  std::vector<Item> items_;
  int slide_ = -1;
  int pending_ = 0;
  int generation_ = 0;
};

}  // namespace kelvane::app
