// The gallery: a window of thumbnails of the log's pictures in the table's
// index order and under its filter. Clicking a thumbnail makes its record
// the current one; the slideshow shows the pictures one after another.
// Thumbnails come from a cache on disk and are made in the background, and
// only those in view are held (GalleryModel); slides are decoded in the
// background too (Slideshow). The items themselves are read
// from the log a slice at a time, one slice per pass of the event loop: the
// engine serves one thread only, and the window goes on handling its events
// while a large log fills the gallery.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/gallery_model.h"
#include "app/slideshow.h"
#include "app/thumbnail_cache.h"

class QListView;
class QLabel;

namespace kelvane::app {

class GalleryView : public QDialog {
  Q_OBJECT
 public:
  using Item = GalleryModel::Item;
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
  // Reads the gallery anew from `read`, a slice per pass of the event loop
  // as Fill does, while the items shown stay; then only the rows that
  // changed change, and the view keeps its scroll position and its current
  // item. Asked during a fill, it follows that fill.
  void Refresh(SliceReader read);
  // True while slices are still to be read.
  bool Filling() const { return static_cast<bool>(read_); }
  QListView* List() const { return list_; }
  GalleryModel* Model() const { return model_; }
  // Thumbnails still being made.
  int Pending() const { return model_->Pending(); }

  // The slideshow in place of the thumbnails; the first slide shows once
  // it is decoded.
  void StartSlideshow(int interval_ms = 3000);
  void StopSlideshow();
  bool SlideshowRunning() const { return slides_->Running(); }
  // The row of the slide shown; -1 before the first.
  int SlideIndex() const { return slides_->Shown(); }
  QLabel* Slide() const { return slide_view_; }

 protected:
  // A gallery closed (or hidden) during a slideshow ends it: the show would
  // go on moving the window's record out of the user's sight.
  void hideEvent(QHideEvent* event) override;

 private:
  void ReadSlice();
  // The slide's record made current; false (the show ended) when it was not.
  bool ShowSlideRecord(int32_t recno);

  std::function<bool(int32_t)> go_to_;
  GalleryModel* model_;
  QListView* list_;
  QLabel* slide_view_;
  Slideshow* slides_;
  SliceReader read_;
  bool refreshing_ = false;
  std::vector<Item> staged_;   // read by the refresh under way
  SliceReader refresh_after_;  // asked during a fill
  QTimer next_slice_;
};

}  // namespace kelvane::app
