// The gallery's slideshow: the pictures of the gallery's rows one after
// another in a label, each slide's record made current as it is shown.
//
// A slide is decoded from its full-size file on a thread of its own, never
// on the window's: a large picture takes its time there while the window
// goes on handling events. Only the decoding leaves the window thread; the
// record moves (and so every engine call) stay on it. While a slide is
// shown the next one is decoded, and it is shown when the interval is over
// and it is ready, whichever comes last. Rows without a picture, and
// pictures that cannot be read, are passed over.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/gallery_model.h"

class QLabel;
class QThreadPool;

namespace kelvane::app {

// The largest size of a slide (the picture's shape is kept).
inline constexpr QSize kSlideSize(720, 440);

class Slideshow : public QObject {
  Q_OBJECT
 public:
  using Items = std::function<const std::vector<GalleryModel::Item>&()>;
  // `items` gives the rows as they are now (they may change between two
  // slides); `show_record` makes a slide's record current, false when it
  // did not, which ends the show.
  Slideshow(QLabel* view, Items items, std::function<bool(int32_t)> show_record, QObject* parent);
  ~Slideshow() override;

  // Starts from the first row; the first slide shows once it is decoded.
  void Start(int interval_ms);
  // Ends the show; a slide still being decoded is dropped.
  void Stop();
  bool Running() const { return running_; }
  // The row of the slide shown; -1 before the first.
  int Shown() const { return shown_; }
  // True while a slide is being decoded.
  bool Decoding() const { return decoding_; }

 private:
  struct Decoded {
    int row;
    int32_t recno;
    QImage image;
  };
  // Decodes the first row from `row` on (round the end) that has a picture.
  void DecodeFrom(int row);
  void Arrived(int generation, int row, int32_t recno, const QString& path, const QImage& image);
  // The interval is over.
  void Due();
  void ShowReady();

  QLabel* view_;
  Items items_;
  std::function<bool(int32_t)> show_record_;
  QThreadPool* pool_;
  QTimer interval_;
  bool running_ = false;
  bool due_ = false;
  bool decoding_ = false;
  int shown_ = -1;
  int unreadable_ = 0;  // pictures passed over in a row
  int generation_ = 0;  // results of an earlier show are dropped
  std::optional<Decoded> ready_;
};

}  // namespace kelvane::app
