/*
 * Draws a picture, or a text in its place, inside a window or over the whole screen. The setters
 * of the canvas only store state and ask for a repaint; the position and size are worked out from
 * that state at each painting. The image and the placeholder replace each other, so only one is
 * set at a time. The full-screen window owns a canvas and always shows it fitted.
 */
#include "app/picture_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvane::app {

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("PictureCanvas");
}

void PictureCanvas::SetImage(const QImage& image) {
  image_ = image;
  placeholder_.clear();
  update();
}

void PictureCanvas::SetPlaceholder(const QString& text) {
  image_ = QImage();
  placeholder_ = text;
  update();
}

void PictureCanvas::SetScale(bool fit, double scale) {
  fit_ = fit;
  scale_ = scale;
  update();
}

// The smaller ratio keeps the whole picture visible: 640 x 480 in a room of 1280 x 720 gives
// min(2.0, 1.5) = 1.5. Small pictures are thus enlarged.
double PictureCanvas::FitScale(const QSize& room) const {
  if (image_.isNull() || room.isEmpty()) return 1.0;
  return std::min(static_cast<double>(room.width()) / image_.width(),
                  static_cast<double>(room.height()) / image_.height());
}

QRect PictureCanvas::PictureRect() const {
  if (image_.isNull()) return {};
  QSize shown = fit_ ? image_.size().scaled(size(), Qt::KeepAspectRatio)
                     : QSize(qRound(image_.width() * scale_), qRound(image_.height() * scale_));
  // Centred where the widget is larger.
  QRect r(QPoint(0, 0), shown);
  // A 320 x 240 picture at scale 2.0 in an 800 x 600 widget starts at (80, 60). A picture larger
  // than the widget starts at 0, since a negative offset would cut off its left and top edges.
  r.moveLeft(std::max(0, (width() - shown.width()) / 2));
  r.moveTop(std::max(0, (height() - shown.height()) / 2));
  return r;
}

void PictureCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (image_.isNull()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, placeholder_);
    return;
  }
  QRect target = PictureRect();
  // At its own size the picture is drawn pixel for pixel, without smoothing.
  p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image_.size());
  p.drawImage(target, image_);
}

PictureFullScreen::PictureFullScreen(QWidget* parent)
    : QWidget(parent, Qt::Window), canvas_(new PictureCanvas(this)) {
  setObjectName("PictureFullScreen");
  setWindowTitle("Kelvane");
  QPalette pal = palette();
  // The canvas inherits these colours, so its placeholder appears white on black.
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(canvas_);
  // Double-clicks go to the window, which ends the view.
  canvas_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureFullScreen::ShowPicture(const QImage& image, const QString& placeholder) {
  if (image.isNull())
    canvas_->SetPlaceholder(placeholder);
  else
    canvas_->SetImage(image);
  canvas_->SetScale(true, 1.0);
  // The whole screen of the main window even where no window manager
  // takes the full-screen state (the window would stay a pixel wide).
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen())
    setGeometry(screen->geometry());
  showFullScreen();
  raise();
  activateWindow();
}

bool PictureFullScreen::event(QEvent* event) {
  // Esc and F11 end this view; they are not the main window's keys here.
  if (event->type() == QEvent::ShortcutOverride) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_F11) {
      // An accepted override makes Qt deliver the key as an ordinary key press, which
      // keyPressEvent answers by closing, instead of firing a shortcut.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void PictureFullScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PictureFullScreen::mouseDoubleClickEvent(QMouseEvent*) {
  close();
}

}  // namespace kelvane::app
