/*
 * Shows the log's pictures as a list of thumbnails and as a slideshow in the same dialog. Show
 * fills the list with blank icons and queues one job per picture; the jobs read or make the
 * thumbnail on pool threads and send it back to the GUI thread, where ThumbnailReady sets the
 * icon. A generation number ties each result to the Show call that asked for it. The jobs touch no
 * widget or counter themselves, which is why these have no lock.
 */
#include "app/gallery_view.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>

#include "app/picture_files.h"

namespace kelvane::app {
namespace {

const QSize kThumb(160, 120);

}  // namespace

QString DefaultThumbnailCache() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         "/kelvane/thumbnails";
}

QString ThumbnailCachePath(const QString& cache_dir, const QString& picture_path) {
  QFileInfo info(picture_path);
  // A replaced picture with another size or time gets a new cache name, so its old thumbnail is no
  // longer found.
  QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) +
                   '\n' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
  return cache_dir + "/" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex() + ".png";
}

QImage CachedThumbnail(const QString& cache_dir, const QString& picture_path) {
  QString cached = ThumbnailCachePath(cache_dir, picture_path);
  QImage image(cached);
  if (!image.isNull()) return image;
  image = ThumbnailOf(picture_path, kThumb);
  if (image.isNull()) return image;
  QDir().mkpath(cache_dir);
  // Written under a scratch name and renamed, so another copy never reads
  // half a thumbnail.
  QString scratch = cached + ".part";
  if (image.save(scratch, "PNG")) QFile::rename(scratch, cached);
  // Does nothing after a successful rename; otherwise it clears away the scratch file.
  QFile::remove(scratch);
  return image;
}

GalleryView::GalleryView(QWidget* parent, const QString& cache_dir,
                         std::function<void(int32_t)> go_to)
    : QDialog(parent), cache_dir_(cache_dir), go_to_(std::move(go_to)) {
  setObjectName("GalleryView");
  setWindowTitle("Gallery");
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("GalleryList");
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(kThumb);
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setUniformItemSizes(true);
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
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (go_to_) go_to_(item->data(Qt::UserRole).toInt());
  });
  connect(&slides_, &QTimer::timeout, this, &GalleryView::NextSlide);
  pool_ = new QThreadPool(this);
  pool_->setMaxThreadCount(2);
}

GalleryView::~GalleryView() {
  ++generation_;
  // Jobs not yet started are dropped and running ones are waited for, so none works on after the
  // dialog is gone.
  pool_->clear();
  pool_->waitForDone();
}

void GalleryView::Show(const std::vector<Item>& items) {
  // Results of earlier jobs may still arrive; the new number makes ThumbnailReady ignore them, so
  // they cannot put an icon on a wrong row or lower pending_.
  ++generation_;
  pool_->clear();
  items_ = items;
  list_->clear();
  pending_ = 0;
  QPixmap blank(kThumb);
  blank.fill(QColor(64, 72, 80));
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(blank), items_[i].caption, list_);
    item->setData(Qt::UserRole, items_[i].recno);
    if (items_[i].picture.isEmpty()) continue;
    ++pending_;
    // Copied into the job by value, since it runs on another thread while items_ may be replaced.
    int row = static_cast<int>(i), generation = generation_;
    QString path = items_[i].picture, cache = cache_dir_;
    QPointer<GalleryView> self(this);
    pool_->start([self, row, generation, path, cache] {
      QImage image = CachedThumbnail(cache, path);
      if (!self) return;
      QMetaObject::invokeMethod(self, [self, row, generation, image] {
        if (self) self->ThumbnailReady(row, generation, image);
      });
    });
  }
}

void GalleryView::ThumbnailReady(int row, int generation, const QImage& image) {
  if (generation != generation_) return;
  // Counted down for a failed picture too, whose row keeps the blank icon.
  --pending_;
  if (QListWidgetItem* item = list_->item(row); item && !image.isNull())
    item->setIcon(QIcon(QPixmap::fromImage(image)));
}

void GalleryView::StartSlideshow(int interval_ms) {
  // NextSlide steps before it shows, so -1 makes it begin at item 0.
  slide_ = -1;
  list_->hide();
  slide_view_->show();
  NextSlide();
  slides_.start(interval_ms);
}

void GalleryView::StopSlideshow() {
  slides_.stop();
  slide_view_->hide();
  list_->show();
}

void GalleryView::NextSlide() {
  // Tries each item at most once, so a log with no usable picture ends the loop; an empty list
  // never reaches the modulo. With 3 items and slide_ at 2, the next index is 3 % 3 = 0.
  for (size_t tried = 0; tried < items_.size(); ++tried) {
    slide_ = (slide_ + 1) % static_cast<int>(items_.size());
    const Item& item = items_[slide_];
    QImage image = item.picture.isEmpty() ? QImage() : ThumbnailOf(item.picture, QSize(720, 440));
    if (image.isNull()) continue;
    slide_view_->setPixmap(QPixmap::fromImage(image));
    if (go_to_) go_to_(item.recno);
    return;
  }
}

}  // namespace kelvane::app
