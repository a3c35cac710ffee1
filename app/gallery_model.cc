/*
 * Answers the view at once and leaves decoding to a thread pool, whose results come back as calls
 * queued to the model's own thread. A paint asks data(), which returns a held pixmap or files a
 * request and returns the blank; Ready() later stores the image and emits dataChanged, so the view
 * asks again. Workers use copies of what they need, so the members carry no lock. generation_ ties
 * a task to the list it was started for.
 */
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
  // Tasks not yet started are dropped and running ones waited for, so no worker outlives the model
  // it posts to.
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
      if (const QPixmap* held = held_.object(item.picture)) return *held;
      if (!item.picture.isEmpty()) Request(index.row());
      return blank_;
    default:
      return {};
  }
}

void GalleryModel::Clear() {
  beginResetModel();
  // Calls queued by tasks of the old list may still arrive after this. The old number they carry
  // makes Ready() and Made() ignore them, so pending_ can go straight to zero.
  ++generation_;
  pool_->clear();
  items_.clear();
  held_.clear();
  asked_.clear();
  unreadable_.clear();
  pending_ = 0;
  endResetModel();
}

bool GalleryModel::HasThumbnail(int row) const {
  return row >= 0 && row < rowCount() && held_.contains(items_[row].picture);
}

void GalleryModel::Append(const std::vector<Item>& items) {
  if (items.empty()) return;
  int first = rowCount();
  // The last row is inclusive: three items added to ten rows announce rows 10 to 12.
  beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
  items_.insert(items_.end(), items.begin(), items.end());
  endInsertRows();
  for (const Item& item : items)
    if (!item.picture.isEmpty()) MakeCached(item.picture);
}

// Removal, appending and reordering come first, so that row i of both lists is then the same
// record and the last loop can compare them directly. This needs each record number to appear only
// once in `items`.
void GalleryModel::Replace(const std::vector<Item>& items) {
  QHash<int32_t, int> wanted;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) wanted.insert(items[i].recno, i);
  // Rows of records gone, a run at a time from the end.
  for (int last = rowCount() - 1; last >= 0; --last) {
    if (wanted.contains(items_[last].recno)) continue;
    // With rows 2 and 3 of six gone, `last` stops at 3 and `first` goes down to 2; both leave in
    // one step and the loop goes on at row 1. Working from the end keeps the rows still to be
    // checked at their numbers.
    int first = last;
    while (first > 0 && !wanted.contains(items_[first - 1].recno)) --first;
    beginRemoveRows({}, first, last);
    items_.erase(items_.begin() + first, items_.begin() + last + 1);
    endRemoveRows();
    last = first;
  }
  // New records, at the end for now.
  QSet<int32_t> have;
  for (const Item& item : items_) have.insert(item.recno);
  std::vector<Item> added;
  for (const Item& item : items)
    if (!have.contains(item.recno)) added.push_back(item);
  Append(added);
  Reorder(items);
  for (int row = 0; row < rowCount(); ++row) {
    Item& now = items_[row];
    const Item& then = items[row];
    if (now.caption == then.caption && now.picture == then.picture) continue;
    if (now.picture != then.picture && !then.picture.isEmpty()) MakeCached(then.picture);
    now = then;
    QModelIndex at = index(row);
    emit dataChanged(at, at);
  }
}

void GalleryModel::Reorder(const std::vector<Item>& items) {
  bool same = true;
  for (int row = 0; row < rowCount() && same; ++row) same = items_[row].recno == items[row].recno;
  if (same) return;
  QHash<int32_t, int> row_of;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) row_of.insert(items[i].recno, i);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Taken after the signal, because a view may create persistent indexes while handling it.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  // Worked out while items_ still has the old order: when records 5, 7, 9 become 9, 5, 7, an index
  // on row 0 (record 5) goes to row 1.
  for (const QModelIndex& i : from) to << index(row_of.value(items_[i.row()].recno));
  std::vector<Item> ordered(items_.size());
  for (const Item& item : items_) ordered[row_of.value(item.recno)] = item;
  items_ = std::move(ordered);
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GalleryModel::MakeCached(const QString& path) {
  ++pending_;
  QPointer<GalleryModel> self(this);
  int generation = generation_;
  QString cache = cache_dir_;
  pool_->start(
      [self, generation, cache, path] {
        EnsureThumbnailCached(cache, path);
        QMetaObject::invokeMethod(self, [self, generation] {
          if (self) self->Made(generation);
        });
      },
      kCachePriority);
}

void GalleryModel::Request(int row) const {
  const QString path = items_[row].picture;
  if (unreadable_.contains(path)) return;
  // Rows that share a picture, and repeated paints of one row, join the read under way instead of
  // starting another.
  if (auto it = asked_.find(path); it != asked_.end()) {
    it->insert(row);
    return;
  }
  asked_.insert(path, {row});
  ++pending_;
  QPointer<GalleryModel> self(const_cast<GalleryModel*>(this));
  int generation = generation_;
  QString cache = cache_dir_;
  pool_->start(
      [self, path, generation, cache] {
        QImage image = CachedThumbnail(cache, path);
        QMetaObject::invokeMethod(self, [self, path, generation, image] {
          if (self) self->Ready(path, generation, image);
        });
      },
      kViewPriority);
}

void GalleryModel::Ready(const QString& path, int generation, const QImage& image) {
  if (generation != generation_) return;
  --pending_;
  const QSet<int> rows = asked_.take(path);
  // An unreadable picture keeps its blank.
  if (image.isNull()) {
    unreadable_.insert(path);
    return;
  }
  // The cache owns the pixmap and counts each as 1, so beyond kHeldThumbnails the least recently
  // used go. The path has left asked_, so a later paint can request an evicted one again.
  held_.insert(path, new QPixmap(QPixmap::fromImage(image)));
  bool shown = false;
  for (int row : rows) {
    if (row >= rowCount() || items_[row].picture != path) continue;
    QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole});
    shown = true;
  }
  // The rows have moved since they asked: the view paints again what it shows.
  if (!shown && rowCount() > 0)
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void GalleryModel::Made(int generation) {
  if (generation == generation_) --pending_;
}

}  // namespace kelvane::app
