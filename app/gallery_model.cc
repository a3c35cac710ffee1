#include "app/gallery_model.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "app/thumbnail_cache.h"

namespace kelvane::app {
namespace {

// Rows the view waits for go before the cache making.
constexpr int kViewPriority = 1;
constexpr int kCachePriority = 0;

}  // namespace

GalleryModel::GalleryModel(const QString& cache_dir, QObject* parent)
    : QAbstractListModel(parent), cache_dir_(cache_dir), held_(kHeldThumbnails) {
  pool_ = new QThreadPool(this);
  // Decoding takes the cores the window does not need.
  pool_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  blank_ = QPixmap(kThumbnailSize);
  blank_.fill(QColor(64, 72, 80));
}

GalleryModel::~GalleryModel() {
  ++generation_;
  pool_->clear();
  pool_->waitForDone();
}

int GalleryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Item& item = items_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return item.caption;
    case Qt::ToolTipRole:
      return item.picture;
    case kRecNoRole:
      return item.recno;
    case Qt::DecorationRole:
      if (const QPixmap* held = held_.object(index.row())) return *held;
      if (!item.picture.isEmpty()) Request(index.row());
      return blank_;
    default:
      return {};
  }
}

void GalleryModel::Clear() {
  beginResetModel();
  ++generation_;
  pool_->clear();
  items_.clear();
  held_.clear();
  asked_.clear();
  pending_ = 0;
  endResetModel();
}

void GalleryModel::Append(const std::vector<Item>& items) {
  if (items.empty()) return;
  int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
  items_.insert(items_.end(), items.begin(), items.end());
  endInsertRows();
  for (const Item& item : items) {
    if (item.picture.isEmpty()) continue;
    ++pending_;
    QPointer<GalleryModel> self(this);
    int generation = generation_;
    QString cache = cache_dir_, path = item.picture;
    pool_->start(
        [self, generation, cache, path] {
          EnsureThumbnailCached(cache, path);
          QMetaObject::invokeMethod(self, [self, generation] {
            if (self) self->Made(generation);
          });
        },
        kCachePriority);
  }
}

void GalleryModel::Request(int row) const {
  if (asked_.contains(row)) return;
  asked_.insert(row);
  ++pending_;
  QPointer<GalleryModel> self(const_cast<GalleryModel*>(this));
  int generation = generation_;
  QString cache = cache_dir_, path = items_[row].picture;
  pool_->start(
      [self, row, generation, cache, path] {
        QImage image = CachedThumbnail(cache, path);
        QMetaObject::invokeMethod(self, [self, row, generation, image] {
          if (self) self->Ready(row, generation, image);
        });
      },
      kViewPriority);
}

void GalleryModel::Ready(int row, int generation, const QImage& image) {
  if (generation != generation_) return;
  --pending_;
  // An unreadable picture keeps its blank (and is not asked for again).
  if (image.isNull()) return;
  held_.insert(row, new QPixmap(QPixmap::fromImage(image)));
  asked_.remove(row);
  QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::DecorationRole});
}

void GalleryModel::Made(int generation) {
  if (generation == generation_) --pending_;
}

}  // namespace kelvane::app
