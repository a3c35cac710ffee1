// The gallery's list of records as a model for a list view: a caption and a
// thumbnail per record. Thumbnails are held in memory only for the rows the
// view shows (up to kHeldThumbnails), asked for when the view paints them
// and read from the disk cache in the background; meanwhile a row shows a
// blank. Every picture added also gets its cache file made in the
// background, so the next opening finds them all made. The thumbnails held
// are known by the picture's path, so a row that moves keeps its own.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

class QThreadPool;

namespace kelvane::app {

class GalleryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  struct Item {
    int32_t recno;
    QString caption;
    QString picture;  // full path; empty when the record has none
  };
  static constexpr int kRecNoRole = Qt::UserRole;
  static constexpr int kHeldThumbnails = 600;

  GalleryModel(const QString& cache_dir, QObject* parent);
  ~GalleryModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  // The caption (display), the thumbnail or a blank (decoration), the
  // picture's path (tool tip) and the record number (kRecNoRole).
  QVariant data(const QModelIndex& index, int role) const override;

  // Empties the list; work for the rows before is dropped.
  void Clear();
  void Append(const std::vector<Item>& items);
  // Makes the list `items` while the view keeps its place: rows of records
  // no longer listed are removed, new ones inserted, moved ones moved (the
  // view's current item and selection go with them), and only the rows
  // whose caption or picture changed are repainted.
  void Replace(const std::vector<Item>& items);
  const std::vector<Item>& Items() const { return items_; }
  // Thumbnails still being made into the cache or read for the view.
  int Pending() const { return pending_; }
  // Thumbnails held in memory now; whether the row's is one of them.
  int Held() const { return held_.count(); }
  bool HasThumbnail(int row) const;

 private:
  // Reads the row's thumbnail for the view, ahead of the cache making.
  void Request(int row) const;
  void Ready(const QString& path, int generation, const QImage& image);
  void Made(int generation);
  // Has the picture's cache file made in the background.
  void MakeCached(const QString& path);
  // Puts the rows into the order of `items`, which lists the same records.
  void Reorder(const std::vector<Item>& items);

  QString cache_dir_;
  std::vector<Item> items_;
  QThreadPool* pool_;
  QPixmap blank_;
  // Thumbnails by picture path: held; on their way, with the rows that
  // wait for them; unreadable (not asked for again).
  mutable QCache<QString, QPixmap> held_;
  mutable QHash<QString, QSet<int>> asked_;
  mutable QSet<QString> unreadable_;
  mutable int pending_ = 0;
  int generation_ = 0;
};

}  // namespace kelvane::app
