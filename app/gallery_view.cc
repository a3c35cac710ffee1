/*
 * Feeds the gallery model from a slice reader and swaps the thumbnail list for the slideshow's
 * label and back. Fill() and Refresh() both set read_ and call ReadSlice(), which the zero timer
 * then repeats until the reader answers false. A fill appends each slice to the model at once,
 * while a refresh collects them in staged_ and hands over the whole list at the end. Clicks and
 * slides both go through go_to_ to make a record current.
 */
#include "app/gallery_view.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace kelvane::app {

GalleryView::GalleryView(QWidget* parent, const QString& cache_dir,
                         std::function<bool(int32_t)> go_to)
    : QDialog(parent), go_to_(std::move(go_to)) {
  setObjectName("GalleryView");
  setWindowTitle("Gallery");
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  model_ = new GalleryModel(cache_dir, this);
  list_ = new QListView(this);
  list_->setObjectName("GalleryList");
  list_->setModel(model_);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(kThumbnailSize);
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setUniformItemSizes(true);
  // Cells of one size whatever the thumbnails come out as: the rows do
  // not change their shape while thumbnails arrive or when the list is
  // laid out anew.
  list_->setGridSize(QSize(kThumbnailSize.width() + 24,
                           kThumbnailSize.height() + list_->fontMetrics().lineSpacing() + 16));
  // Lays out a large gallery a batch at a time, between events.
  list_->setLayoutMode(QListView::Batched);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(list_, 1);
  slide_view_ = new QLabel(this);
  slide_view_->setObjectName("Slide");
  slide_view_->setAlignment(Qt::AlignCenter);
  slide_view_->hide();
  layout->addWidget(slide_view_, 1);
  auto* show = new QPushButton("Slideshow", this);
  show->setObjectName("SlideshowButton");
  layout->addWidget(show, 0, Qt::AlignRight);
  connect(show, &QPushButton::clicked, this,
          [this] { SlideshowRunning() ? StopSlideshow() : StartSlideshow(); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (go_to_) go_to_(index.data(GalleryModel::kRecNoRole).toInt());
  });
  // The return type is spelled out so that the slideshow gets the model's own list; a deduced type
  // would copy the vector on each call.
  slides_ = new Slideshow(
      slide_view_, [this]() -> const std::vector<Item>& { return model_->Items(); },
      [this](int32_t recno) { return ShowSlideRecord(recno); }, this);
  // A zero timer fires once the events already queued are handled.
  next_slice_.setInterval(0);
  connect(&next_slice_, &QTimer::timeout, this, &GalleryView::ReadSlice);
}

GalleryView::~GalleryView() = default;

void GalleryView::Fill(SliceReader read) {
  model_->Clear();
  refreshing_ = false;
  staged_.clear();
  refresh_after_ = nullptr;
  read_ = std::move(read);
  ReadSlice();
  if (read_) next_slice_.start();
}

void GalleryView::Refresh(SliceReader read) {
  // Only the latest refresh asked for during a fill is kept. One asked for during another refresh
  // starts the reading over, and what was staged is dropped.
  if (read_ && !refreshing_) {
    refresh_after_ = std::move(read);
    return;
  }
  refreshing_ = true;
  staged_.clear();
  read_ = std::move(read);
  ReadSlice();
  if (read_) next_slice_.start();
}

void GalleryView::ReadSlice() {
  if (!read_) return;
  std::vector<Item> slice;
  bool more = read_(slice);
  if (refreshing_)
    staged_.insert(staged_.end(), slice.begin(), slice.end());
  else
    model_->Append(slice);
  if (more) return;
  // Cleared before the waiting refresh is started below, which would otherwise take the fill for
  // still under way and put itself off again.
  read_ = nullptr;
  next_slice_.stop();
  if (refreshing_) {
    refreshing_ = false;
    model_->Replace(staged_);
    staged_.clear();
  }
  // The slot is emptied before the call, since Refresh() can read its last slice at once and come
  // back to this line.
  if (refresh_after_) Refresh(std::exchange(refresh_after_, nullptr));
}

void GalleryView::StartSlideshow(int interval_ms) {
  list_->hide();
  // Removes the last slide of an earlier show, which would otherwise stand until the first new one
  // is decoded.
  slide_view_->clear();
  slide_view_->show();
  slides_->Start(interval_ms);
}

void GalleryView::StopSlideshow() {
  slides_->Stop();
  slide_view_->hide();
  list_->show();
}

void GalleryView::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (SlideshowRunning()) StopSlideshow();
}

// Without a go_to_ function there is nothing to refuse the move, so the show goes on.
bool GalleryView::ShowSlideRecord(int32_t recno) {
  // The user kept typing that is not posted: the show ends here.
  if (!go_to_ || go_to_(recno)) return true;
  StopSlideshow();
  return false;
}

}  // namespace kelvane::app
