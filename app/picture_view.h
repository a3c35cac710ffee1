// How the picture area draws a picture: fitted to the area with its
// aspect kept (the default, so a whole SSTV frame is always seen), or at
// a zoom factor (1 is 1:1), larger than the area and scrolled. A record
// without a picture shows a text in its place. The full-screen view shows
// the same picture as large as the screen.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace kelvane::app {

class PictureCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit PictureCanvas(QWidget* parent = nullptr);

  void SetImage(const QImage& image);
  void SetPlaceholder(const QString& text);
  // Fit: the picture is scaled to the widget; otherwise drawn at `scale`.
  void SetScale(bool fit, double scale);
  // Where the picture is drawn, in widget coordinates (empty when none).
  QRect PictureRect() const;
  // The scale at which the picture fits `room` whole.
  double FitScale(const QSize& room) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QString placeholder_;
  bool fit_ = true;
  double scale_ = 1.0;
};

// The picture alone on the whole screen; Esc, F11 or a double-click end it.
class PictureFullScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PictureFullScreen(QWidget* parent = nullptr);
  void ShowPicture(const QImage& image, const QString& placeholder);
  PictureCanvas* Canvas() const { return canvas_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PictureCanvas* canvas_;
};

}  // namespace kelvane::app
