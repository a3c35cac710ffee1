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
  QFile::remove(scratch);
  return image;
}

GalleryView::GalleryView(QWidget* parent, const QString& cache_dir,
                         std::function<bool(int32_t)> go_to)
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
  // Lays out a large gallery a batch at a time, between events.
  list_->setLayoutMode(QListView::Batched);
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
  // A zero timer fires once the events already queued are handled.
  next_slice_.setInterval(0);
  connect(&next_slice_, &QTimer::timeout, this, &GalleryView::ReadSlice);
  blank_ = QPixmap(kThumb);
  blank_.fill(QColor(64, 72, 80));
  pool_ = new QThreadPool(this);
  pool_->setMaxThreadCount(2);
}

GalleryView::~GalleryView() {
  ++generation_;
  read_ = nullptr;
  pool_->clear();
  pool_->waitForDone();
}

void GalleryView::Fill(SliceReader read) {
  ++generation_;
  pool_->clear();
  items_.clear();
  list_->clear();
  pending_ = 0;
  read_ = std::move(read);
  ReadSlice();
  if (read_) next_slice_.start();
}

void GalleryView::ReadSlice() {
  if (!read_) return;
  std::vector<Item> slice;
  bool more = read_(slice);
  Append(slice);
  if (more) return;
  read_ = nullptr;
  next_slice_.stop();
}

void GalleryView::Append(const std::vector<Item>& items) {
  for (const Item& it : items) {
    int row = static_cast<int>(items_.size());
    items_.push_back(it);
    auto* item = new QListWidgetItem(QIcon(blank_), it.caption, list_);
    item->setData(Qt::UserRole, it.recno);
    if (it.picture.isEmpty()) continue;
    ++pending_;
    int generation = generation_;
    QString path = it.picture, cache = cache_dir_;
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
  --pending_;
  if (QListWidgetItem* item = list_->item(row); item && !image.isNull())
    item->setIcon(QIcon(QPixmap::fromImage(image)));
}

void GalleryView::StartSlideshow(int interval_ms) {
  slide_ = -1;
  list_->hide();
  slide_view_->show();
  slides_.start(interval_ms);
  NextSlide();
}

void GalleryView::StopSlideshow() {
  slides_.stop();
  slide_view_->hide();
  list_->show();
}

void GalleryView::NextSlide() {
  for (size_t tried = 0; tried < items_.size(); ++tried) {
    slide_ = (slide_ + 1) % static_cast<int>(items_.size());
    const Item& item = items_[slide_];
    QImage image = item.picture.isEmpty() ? QImage() : ThumbnailOf(item.picture, QSize(720, 440));
    if (image.isNull()) continue;
    slide_view_->setPixmap(QPixmap::fromImage(image));
    // The user kept typing that is not posted: the show ends here.
    if (go_to_ && !go_to_(item.recno)) StopSlideshow();
    return;
  }
}

}  // namespace kelvane::app
