#include "app/slideshow.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include "app/picture_files.h"

namespace kelvane::app {

Slideshow::Slideshow(QLabel* view, Items items, std::function<bool(int32_t)> show_record,
                     QObject* parent)
    : QObject(parent),
      view_(view),
      items_(std::move(items)),
      show_record_(std::move(show_record)),
      pool_(new QThreadPool(this)) {
  // One slide at a time: the next is decoded while the last is shown.
  pool_->setMaxThreadCount(1);
  interval_.setSingleShot(true);
  connect(&interval_, &QTimer::timeout, this, &Slideshow::Due);
}

Slideshow::~Slideshow() {
  ++generation_;
  pool_->clear();
  pool_->waitForDone();
}

void Slideshow::Start(int interval_ms) {
  Stop();
  running_ = true;
  due_ = true;
  shown_ = -1;
  interval_.setInterval(interval_ms);
  DecodeFrom(0);
}

void Slideshow::Stop() {
  running_ = false;
  due_ = false;
  decoding_ = false;
  ready_.reset();
  unreadable_ = 0;
  ++generation_;
  interval_.stop();
  pool_->clear();
}

void Slideshow::DecodeFrom(int row) {
  const std::vector<GalleryModel::Item>& items = items_();
  const int count = static_cast<int>(items.size());
  decoding_ = false;
  for (int tried = 0; tried < count; ++tried) {
    int at = (row + tried) % count;
    const GalleryModel::Item& item = items[at];
    if (item.picture.isEmpty()) continue;
    decoding_ = true;
    QPointer<Slideshow> self(this);
    int generation = generation_;
    int32_t recno = item.recno;
    QString path = item.picture;
    pool_->start([self, generation, at, recno, path] {
      QImage image = ThumbnailOf(path, kSlideSize);
      QMetaObject::invokeMethod(self, [self, generation, at, recno, path, image] {
        if (self) self->Arrived(generation, at, recno, path, image);
      });
    });
    return;
  }
}

void Slideshow::Arrived(int generation, int row, int32_t recno, const QString& path,
                        const QImage& image) {
  if (generation != generation_) return;
  decoding_ = false;
  const std::vector<GalleryModel::Item>& items = items_();
  const int count = static_cast<int>(items.size());
  // The gallery was filled anew meanwhile: the row holds another record now.
  if (row >= count || items[row].recno != recno || items[row].picture != path) {
    DecodeFrom(row < count ? row : 0);
    return;
  }
  if (image.isNull()) {
    // Every picture was tried and none could be read: nothing to show.
    if (++unreadable_ >= count) return;
    DecodeFrom(row + 1);
    return;
  }
  unreadable_ = 0;
  ready_ = Decoded{row, recno, image};
  if (due_) ShowReady();
}

void Slideshow::Due() {
  due_ = true;
  if (ready_)
    ShowReady();
  else if (!decoding_)
    DecodeFrom(shown_ + 1);
}

void Slideshow::ShowReady() {
  Decoded slide = std::move(*ready_);
  ready_.reset();
  due_ = false;
  view_->setPixmap(QPixmap::fromImage(slide.image));
  shown_ = slide.row;
  // Asking about unposted typing may run a modal loop, and the show may
  // have been stopped (or started again) by the time it returns.
  int generation = generation_;
  if (!show_record_(slide.recno) || generation != generation_ || !running_) return;
  interval_.start();
  DecodeFrom(slide.row + 1);
}

}  // namespace kelvane::app
