// The watch over a folder of received pictures: tells of each new picture
// file once it is complete. A decoder writes its picture a part at a time,
// and a picture cut short can still decode, so a new file counts as
// complete only when its size and modification time have stayed the same
// from one check to the next (kSettleMs apart, on a timer of the window's
// event loop) and it then decodes as a picture. The decode runs on a
// thread of its own; the window thread only looks at the file's size and
// time.
//
// A file that settles but does not decode is checked again once it
// changes. The files already in the folder when the watch starts are not
// new.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QFileSystemWatcher;
class QThreadPool;

namespace kelvane::app {

class FolderWatch : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSettleMs = 500;
  // Given the complete new pictures; false when they cannot be taken now
  // (they are offered again at the next check).
  using Offer = std::function<bool(const QStringList& files)>;

  FolderWatch(const QString& folder, Offer offer, QObject* parent);
  ~FolderWatch() override;

  QString Folder() const { return folder_; }
  // New files not yet offered: still changing, being decoded, or waiting.
  int Waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  // A file's size and modification time.
  struct Stamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const Stamp&) const = default;
  };
  struct Candidate {
    Stamp last;      // as seen at the check before
    Stamp rejected;  // settled like this, and did not decode
    bool decoding = false;
    bool complete = false;
  };
  static Stamp StampOf(const QString& path);
  // The folder changed: its new picture files are waited on.
  void Scan();
  // A check on the timer: files that stopped changing go to be decoded.
  void Check();
  void Decoded(const QString& path, const Stamp& stamp, bool picture);
  void OfferComplete();

  QString folder_;
  Offer offer_;
  QFileSystemWatcher* watcher_;
  QThreadPool* pool_;
  QTimer next_check_;
  QSet<QString> seen_;  // offered, present at the start, or no picture
  QHash<QString, Candidate> waiting_;
};

}  // namespace kelvane::app
