/*
 * Follows each new file in a folder from first sight to offer. Scan, run when the folder changes,
 * puts unseen picture names in waiting_; Check, run by the timer, sends files that stopped
 * changing to the pool; Decoded takes the result, and OfferComplete hands over what is complete.
 * Files that are taken move from waiting_ to seen_. Only the decode runs on the pool's thread, so
 * both containers are used without a lock.
 */
#include "app/folder_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "app/picture_files.h"
#include "logbook/import_names.h"

namespace kelvane::app {
namespace {

QStringList FilesOf(const QString& folder) {
  QStringList files;
  for (const QString& f : QDir(folder).entryList(QDir::Files)) files << QDir(folder).filePath(f);
  return files;
}

}  // namespace

FolderWatch::FolderWatch(const QString& folder, Offer offer, QObject* parent)
    : QObject(parent),
      folder_(QDir(folder).absolutePath()),
      offer_(std::move(offer)),
      watcher_(new QFileSystemWatcher(QStringList{folder_}, this)),
      pool_(new QThreadPool(this)) {
  pool_->setMaxThreadCount(1);
  for (const QString& f : FilesOf(folder_)) seen_.insert(f);
  next_check_.setSingleShot(true);
  next_check_.setInterval(kSettleMs);
  connect(&next_check_, &QTimer::timeout, this, &FolderWatch::Check);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::Scan);
}

FolderWatch::~FolderWatch() {
  // Drops the decodes not yet begun and waits for a running one, so no worker outlives the object
  // it reports to.
  pool_->clear();
  pool_->waitForDone();
}

FolderWatch::Stamp FolderWatch::StampOf(const QString& path) {
  QFileInfo info(path);
  // The default size of -1 is what Check reads as a file that is gone.
  if (!info.isFile()) return {};
  return {info.size(), info.lastModified()};
}

void FolderWatch::Scan() {
  const QStringList files = FilesOf(folder_);
  // A file removed and written anew under its name is new again.
  const QSet<QString> present(files.begin(), files.end());
  seen_.intersect(present);
  for (const QString& path : files) {
    if (seen_.contains(path) || waiting_.contains(path)) continue;
    if (logbook::PictureExtension(QFileInfo(path).fileName().toStdString()).empty())
      seen_.insert(path);
    else
      waiting_[path].last = StampOf(path);
  }
  // A timer already running is left alone, so a steady stream of folder changes cannot keep
  // putting the check off.
  if (!waiting_.isEmpty() && !next_check_.isActive()) next_check_.start();
}

void FolderWatch::Check() {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Candidate& c = it.value();
    if (c.decoding || c.complete) {
      ++it;
      continue;
    }
    Stamp now = StampOf(it.key());
    if (now.size < 0) {  // gone again
      it = waiting_.erase(it);
      continue;
    }
    // An empty file keeps waiting, and a stamp that failed to decode is not tried again. A file
    // seen at 40,000 bytes, then at 90,000, is decoded only when a later check finds 90,000 and
    // the same time again.
    if (now == c.last && now.size > 0 && now != c.rejected) {
      c.decoding = true;
      QPointer<FolderWatch> self(this);
      QString path = it.key();
      pool_->start([self, path, now] {
        bool picture = !ThumbnailOf(path, QSize(8, 8)).isNull();
        // Queues the result to the watch's own thread, where Decoded may change waiting_.
        QMetaObject::invokeMethod(self, [self, path, now, picture] {
          if (self) self->Decoded(path, now, picture);
        });
      });
    }
    c.last = now;
    ++it;
  }
  if (!waiting_.isEmpty()) next_check_.start();
  // Last: the offer may end this watch.
  OfferComplete();
}

void FolderWatch::Decoded(const QString& path, const Stamp& stamp, bool picture) {
  auto it = waiting_.find(path);
  if (it == waiting_.end()) return;
  Candidate& c = it.value();
  c.decoding = false;
  Stamp now = StampOf(path);
  // Changed while it was decoded: it is waited on again.
  if (now != stamp) {
    c.last = now;
    return;
  }
  if (picture)
    c.complete = true;
  else
    c.rejected = stamp;
  // Last: the offer may end this watch.
  OfferComplete();
}

void FolderWatch::OfferComplete() {
  QStringList files;
  for (auto it = waiting_.cbegin(); it != waiting_.cend(); ++it)
    if (it.value().complete) files << it.key();
  if (files.isEmpty()) return;
  // Oldest first, as they were received.
  std::sort(files.begin(), files.end(), [this](const QString& a, const QString& b) {
    return waiting_.value(a).last.modified < waiting_.value(b).last.modified;
  });
  // The offer asks the user, and the watch may be ended meanwhile.
  QPointer<FolderWatch> self(this);
  // The copy keeps the function alive while it runs, even if the call destroys this watch and
  // offer_ with it.
  Offer offer = offer_;
  // On false the files stay in waiting_, still complete, and the next check offers them again.
  // Once self is null no member may be touched.
  if (!offer(files) || !self) return;
  for (const QString& f : files) {
    waiting_.remove(f);
    seen_.insert(f);
  }
}

}  // namespace kelvane::app
