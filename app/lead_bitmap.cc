#include "app/lead_bitmap.h"

#include <Magick++.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/picture_view.h"

namespace kelvane::app {
namespace {

// The size the picture area has at the window's design size.
constexpr int kDesignWidth = 320;
constexpr int kDesignHeight = 240;

QString PropertyMessage(int property, bool setting) {
  return QString("Error %1 property at index #%2")
      .arg(setting ? "setting" : "getting")
      .arg(property);
}

// Colour depth stated by a header Qt has read.
int BitsOfFormat(QImage::Format format) {
  switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
      return 8;
    case QImage::Format_Grayscale16:
      return 16;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
      return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
      return 24;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return 32;
    case QImage::Format_RGBX64:
      return 48;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
      return 64;
    default:
      return 0;
  }
}

// Colour depth of a picture ImageMagick has read or pinged. A palette
// picture counts the bits of its palette index: PNG says it in its header,
// GIF by the size of its colour table, BMP and TIFF by their depth.
int BitsOfMagick(Magick::Image& m) {
  int depth = static_cast<int>(m.depth());
  if (m.classType() != MagickCore::PseudoClass) {
    bool grey = m.colorSpace() == MagickCore::GRAYColorspace;
    return depth * (grey ? 1 : 3) + (m.matte() ? depth : 0);
  }
  std::string png_depth = m.attribute("png:IHDR.bit_depth");
  if (!png_depth.empty()) return std::atoi(png_depth.c_str());
  size_t colours = m.colorMapSize();
  if (m.magick() == "GIF" && colours > 0) {
    int bits = 1;
    while ((size_t{1} << bits) < colours && bits < 8) ++bits;
    return bits;
  }
  if (depth <= 1 || m.type() == MagickCore::BilevelType || (colours > 0 && colours <= 2)) return 1;
  if (depth <= 4) return 4;
  return 8;
}

// The colour depth stored in a picture file, read from its header by
// ImageMagick; 0 when it cannot tell.
int BitsOfFile(const QString& path) {
  InitImageLibrary();
  try {
    Magick::Image m;
    m.ping(path.toLocal8Bit().toStdString());
    return BitsOfMagick(m);
  } catch (const std::exception&) {
    return 0;
  }
}

bool ReadWithQt(const QString& path, LoadedPicture& out) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return false;
  QImage::Format header_format = reader.imageFormat();
  QImage image = reader.read();
  if (image.isNull()) return false;
  // Qt widens palettes of 4 bits to 8 and reads GIF as true colour, so the
  // depth comes from the file's own header where it can be read.
  int bits = BitsOfFile(path);
  if (bits == 0) bits = BitsOfFormat(header_format);
  if (bits == 0) bits = BitsOfImage(image);
  out.image = std::move(image);
  out.bits = bits;
  return true;
}

bool ReadWithMagick(const QString& path, LoadedPicture& out) {
  InitImageLibrary();
  try {
    Magick::Image m;
    m.read(path.toLocal8Bit().toStdString());
    int bits = BitsOfMagick(m);
    int w = static_cast<int>(m.columns());
    int h = static_cast<int>(m.rows());
    if (w <= 0 || h <= 0) return false;
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull()) return false;
    // Row by row: a QImage row may be padded beyond 4 * w bytes.
    for (int y = 0; y < h; ++y) m.write(0, y, w, 1, "RGBA", Magick::CharPixel, image.scanLine(y));
    out.image = m.matte() ? std::move(image) : image.convertToFormat(QImage::Format_RGB32);
    out.bits = bits;
    return true;
  } catch (const Magick::Exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void InitImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    // One picture at a time is decoded; worker threads would only linger.
    Magick::ResourceLimits::thread(1);
  });
}

LeadError::LeadError(int property, bool setting)
    : std::runtime_error(PropertyMessage(property, setting).toStdString()), property_(property) {}

bool ReadPictureFile(const QString& path, LoadedPicture& out) {
  QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return false;
  // Qt is tried first; it refuses what it cannot decode (PCX, WPG, most
  // Targa files), and those go to ImageMagick.
  return ReadWithQt(path, out) || ReadWithMagick(path, out);
}

int BitsOfImage(const QImage& image) {
  if (image.isNull()) return 0;
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
      return 8;
    default:
      break;
  }
  if (image.hasAlphaChannel()) {
    // Pictures on the clipboard usually come with an alpha channel; it only
    // counts when some pixel is not opaque.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if (qAlpha(row[x]) != 255) return 32;
    }
  }
  return 24;
}

TLEADBitmap::TLEADBitmap(QWidget* parent) : QScrollArea(parent), view_(new PictureCanvas) {
  setObjectName("LEADBitmap1");
  setMinimumSize(kDesignWidth + 2 * frameWidth(), kDesignHeight + 2 * frameWidth());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFocusPolicy(Qt::TabFocus);
  setAlignment(Qt::AlignCenter);
  SetBackground(QColor(192, 192, 192));
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  setWidget(view_);
  SetFitToArea(true);
}

void TLEADBitmap::SetBackground(const QColor& colour) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colour);
  // The placeholder's text stays readable on a dark area.
  pal.setColor(QPalette::WindowText, colour.lightness() < 128 ? QColor(220, 220, 220) : Qt::black);
  setPalette(pal);
}

void TLEADBitmap::SetFitToArea(bool fit) {
  fit_ = fit;
  if (fit) scale_ = 1.0;
  setWidgetResizable(fit);
  Qt::ScrollBarPolicy bars = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  setHorizontalScrollBarPolicy(bars);
  setVerticalScrollBarPolicy(bars);
  Layout();
}

void TLEADBitmap::SetActualSize(bool on) {
  if (!on) {
    SetFitToArea(true);
    return;
  }
  scale_ = 1.0;
  if (fit_) {
    SetFitToArea(false);
  } else {
    Layout();
  }
}

double TLEADBitmap::Scale() const {
  return fit_ ? view_->FitScale(viewport()->size()) : scale_;
}

void TLEADBitmap::ZoomBy(double factor) {
  if (!HasPicture()) return;
  constexpr double kSmallest = 0.05, kLargest = 16.0;
  double scale = std::clamp(Scale() * factor, kSmallest, kLargest);
  scale_ = scale;
  if (fit_)
    SetFitToArea(false);
  else
    Layout();
}

void TLEADBitmap::Layout() {
  view_->SetScale(fit_, scale_);
  if (OnViewChanged) OnViewChanged();
  if (fit_) return;  // the canvas follows the area
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // The middle of the area, as a fraction of the canvas, stays where it is.
  double cx = view_->width() > 0 ? (h->value() + viewport()->width() / 2.0) / view_->width() : 0.5;
  double cy =
      view_->height() > 0 ? (v->value() + viewport()->height() / 2.0) / view_->height() : 0.5;
  QSize shown(qRound(picture_.image.width() * scale_), qRound(picture_.image.height() * scale_));
  view_->resize(shown.expandedTo(viewport()->size()));
  auto place = [this, cx, cy] {
    horizontalScrollBar()->setValue(qRound(cx * view_->width() - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(cy * view_->height() - viewport()->height() / 2.0));
  };
  place();
  // Again once the scroll bars have taken their room.
  QTimer::singleShot(0, this, place);
}

void TLEADBitmap::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (!fit_) Layout();
}

void TLEADBitmap::wheelEvent(QWheelEvent* event) {
  if (!HasPicture()) {
    QScrollArea::wheelEvent(event);
    return;
  }
  constexpr double kStep = 1.25;  // one notch of the wheel
  ZoomBy(std::pow(kStep, event->angleDelta().y() / 120.0));
  event->accept();
}

void TLEADBitmap::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (OnDoubleClick) OnDoubleClick();
}

void TLEADBitmap::LoadPicture(const QString& file_name) {
  LoadedPicture picture;
  if (!ReadPictureFile(file_name, picture)) throw LeadError(kPropLoad, true);
  Show(std::move(picture));
}

bool TLEADBitmap::PasteAvailable() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasImage();
}

void TLEADBitmap::Paste() {
  if (!PasteAvailable()) throw LeadError(kPropPaste, true);
  QImage image = QApplication::clipboard()->image();
  if (image.isNull()) throw LeadError(kPropPaste, true);
  LoadedPicture picture;
  picture.bits = BitsOfImage(image);
  picture.image = std::move(image);
  Show(std::move(picture));
}

void TLEADBitmap::Copy() {
  if (!HasPicture()) throw LeadError(kPropCopy, true);
  QApplication::clipboard()->setImage(picture_.image);
}

void TLEADBitmap::SetSaveBits(int bits) {
  if (bits != 24) throw LeadError(kPropSaveBits, true);
  save_bits_ = bits;
}

QByteArray TLEADBitmap::SaveBytes(const QString& file_name) {
  if (!HasPicture()) throw LeadError(kPropSave, true);
  QString ext = QFileInfo(file_name).suffix().toLower();
  QByteArray format;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
    format = "JPEG";
  else if (ext == "bmp")
    format = "BMP";
  else
    throw LeadError(kPropSave, true);
  // 24 bits per pixel: alpha is flattened onto white, as a pasted picture
  // with transparency would be shown on paper.
  QImage flat(picture_.image.size(), QImage::Format_RGB888);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture_.image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (format == "JPEG") writer.setQuality(90);
  if (!writer.write(flat)) throw LeadError(kPropSave, true);
  return bytes;
}

void TLEADBitmap::Save(const QString& file_name) {
  QByteArray bytes = SaveBytes(file_name);
  QFile file(file_name);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    throw LeadError(kPropSave, true);
}

void TLEADBitmap::ShowPlaceholder(const QString& text) {
  picture_ = LoadedPicture{};
  placeholder_ = text;
  view_->SetPlaceholder(text);
  SetFitToArea(fit_);
}

void TLEADBitmap::Show(LoadedPicture picture) {
  picture_ = std::move(picture);
  placeholder_.clear();
  view_->SetImage(picture_.image);
  // A new picture opens in the view chosen: fitted, or 1:1 at its centre.
  if (!fit_) {
    scale_ = 1.0;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    view_->resize(0, 0);
  }
  Layout();
}

}  // namespace kelvane::app
