/*
 * Pictures are painted in code with QPainter. A glyph is laid out in a square of side s with its
 * coordinates as fractions of s, so one drawing serves different icon sizes. GlyphIcon prepares a
 * clear pixmap and hands its painter to DrawGlyph, which picks the shapes and shares helpers for
 * the parts that recur. The program icon takes another path: its screen is a small TestCard scaled
 * into place. The helpers leave their pen, brush or font set on the painter, so code that draws
 * after them sets what it needs first.
 */
#include "app/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace kelvane::app {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(176, 0, 0);
const QColor kDark(40, 40, 40);

// The left arrow is the right one mirrored about s / 2: x 0.3 becomes 0.7 and 0.8 becomes 0.2,
// with the heights unchanged.
void Arrow(QPainter& p, double s, bool right) {
  QPolygonF tri;
  if (right)
    tri << QPointF(0.3 * s, 0.15 * s) << QPointF(0.8 * s, 0.5 * s) << QPointF(0.3 * s, 0.85 * s);
  else
    tri << QPointF(0.7 * s, 0.15 * s) << QPointF(0.2 * s, 0.5 * s) << QPointF(0.7 * s, 0.85 * s);
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawPolygon(tri);
}

// The outline is painted first, and the hill then covers the inner half of its stroke where the
// two meet. Line width and sun scale with the width of r alone, so the sun stays round in a frame
// that is not square.
void PictureFrame(QPainter& p, QRectF r) {
  p.setPen(QPen(kDark, r.width() / 12));
  p.setBrush(QColor(150, 200, 255));
  p.drawRect(r);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  QPolygonF hill;
  hill << QPointF(r.left(), r.bottom())
       << QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45)
       << QPointF(r.left() + r.width() * 0.65, r.top() + r.height() * 0.7)
       << QPointF(r.right(), r.top() + r.height() * 0.35) << QPointF(r.right(), r.bottom());
  p.drawPolygon(hill);
  p.setBrush(QColor(255, 210, 0));
  p.drawEllipse(QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.3), r.width() / 9,
                r.width() / 9);
}

void Sheet(QPainter& p, QRectF r) {
  p.setPen(QPen(kDark, r.width() / 12));
  p.setBrush(Qt::white);
  p.drawRect(r);
}

void Folder(QPainter& p, double s) {
  p.setPen(QPen(QColor(150, 110, 0), s / 14));
  p.setBrush(QColor(250, 210, 90));
  QPolygonF folder;
  folder << QPointF(s * 0.1, s * 0.28) << QPointF(s * 0.38, s * 0.28) << QPointF(s * 0.46, s * 0.36)
         << QPointF(s * 0.9, s * 0.36) << QPointF(s * 0.9, s * 0.82) << QPointF(s * 0.1, s * 0.82);
  p.drawPolygon(folder);
}

// The font is sized in pixels, so the letter follows the glyph and not the screen's resolution: s
// = 24 gives 18. The cast cuts off the fraction, so s must be at least 2 for a size above zero.
void Letter(QPainter& p, double s, const QString& text, QColor colour) {
  QFont f("DejaVu Sans");
  f.setBold(true);
  f.setPixelSize(static_cast<int>(s * 0.75));
  p.setFont(f);
  p.setPen(colour);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
}

// The painter's origin must be the top left corner of the glyph's square. Later shapes cover
// earlier ones, so the order within a case matters. The switch has no default: a new Glyph value
// draws nothing until it gets a case here.
void DrawGlyph(QPainter& p, Glyph g, double s) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (g) {
    case Glyph::kPrior:
      Arrow(p, s, false);
      break;
    case Glyph::kNext:
      Arrow(p, s, true);
      break;
    case Glyph::kAdd:
      // The round caps add half the pen width, s / 12, to both ends, so the arms really reach from
      // about 0.10 to 0.90 of the square.
      p.setPen(QPen(kGreen, s / 6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s / 2, s * 0.18), QPointF(s / 2, s * 0.82));
      p.drawLine(QPointF(s * 0.18, s / 2), QPointF(s * 0.82, s / 2));
      break;
    case Glyph::kPost:
      p.setPen(QPen(kGreen, s / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF() << QPointF(s * 0.18, s * 0.55) << QPointF(s * 0.42, s * 0.78)
                                 << QPointF(s * 0.84, s * 0.24));
      break;
    case Glyph::kAbort:
      p.setPen(QPen(kRed, s / 7, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
      p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
      break;
    case Glyph::kDelete: {
      p.setPen(QPen(kDark, s / 14));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(s * 0.28, s * 0.32, s * 0.44, s * 0.56));
      p.drawLine(QPointF(s * 0.2, s * 0.26), QPointF(s * 0.8, s * 0.26));
      p.drawRect(QRectF(s * 0.42, s * 0.14, s * 0.16, s * 0.12));
      p.setPen(QPen(kRed, s / 14));
      for (double x : {0.4, 0.5, 0.6}) p.drawLine(QPointF(s * x, s * 0.4), QPointF(s * x, s * 0.8));
      break;
    }
    case Glyph::kShowPicture:
      PictureFrame(p, QRectF(s * 0.12, s * 0.2, s * 0.76, s * 0.6));
      break;
    case Glyph::kEmail: {
      QRectF r(s * 0.12, s * 0.25, s * 0.76, s * 0.5);
      p.setPen(QPen(kNavy, s / 14));
      p.setBrush(QColor(255, 250, 220));
      p.drawRect(r);
      // A polyline is not filled, so the flap is only a line and the envelope's colour stays as it
      // was.
      p.drawPolyline(QPolygonF() << r.topLeft() << QPointF(s / 2, s * 0.52) << r.topRight());
      break;
    }
    case Glyph::kHomePage: {
      p.setPen(QPen(kNavy, s / 14));
      p.setBrush(QColor(200, 230, 255));
      QRectF r(s * 0.14, s * 0.14, s * 0.72, s * 0.72);
      p.drawEllipse(r);
      p.setBrush(Qt::NoBrush);
      // This ellipse shares its top (0.14) and bottom (0.86) with the globe, which makes it look
      // like a meridian.
      p.drawEllipse(QRectF(s * 0.34, s * 0.14, s * 0.32, s * 0.72));
      p.drawLine(QPointF(s * 0.14, s / 2), QPointF(s * 0.86, s / 2));
      break;
    }
    case Glyph::kFind:
      p.setPen(QPen(kDark, s / 9));
      p.setBrush(QColor(220, 240, 255));
      p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.24, s * 0.24);
      p.setPen(QPen(kDark, s / 6, Qt::SolidLine, Qt::RoundCap));
      // The lens ends on the diagonal at about 0.42 + 0.24 * 0.71 = 0.59, so a handle starting at
      // 0.6 just touches it.
      p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.84, s * 0.84));
      break;
    case Glyph::kHelp:
      p.setPen(Qt::NoPen);
      p.setBrush(kNavy);
      p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
      // Text is drawn with the pen, which is off for the disc; Letter sets its own.
      Letter(p, s, "?", Qt::white);
      break;
    case Glyph::kPasteAdd:
      p.setPen(QPen(kDark, s / 14));
      p.setBrush(QColor(190, 140, 80));
      p.drawRect(QRectF(s * 0.12, s * 0.14, s * 0.52, s * 0.72));
      PictureFrame(p, QRectF(s * 0.2, s * 0.3, s * 0.36, s * 0.3));
      p.setPen(QPen(kGreen, s / 8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.78, s * 0.5), QPointF(s * 0.78, s * 0.86));
      p.drawLine(QPointF(s * 0.6, s * 0.68), QPointF(s * 0.96, s * 0.68));
      break;
    case Glyph::kPaste:
      p.setPen(QPen(kDark, s / 14));
      p.setBrush(QColor(190, 140, 80));
      p.drawRect(QRectF(s * 0.2, s * 0.14, s * 0.6, s * 0.74));
      p.setBrush(QColor(160, 160, 160));
      // The clip spans 0.08 to 0.20 across the board's top edge at 0.14, so it must come after the
      // board.
      p.drawRect(QRectF(s * 0.36, s * 0.08, s * 0.28, s * 0.12));
      PictureFrame(p, QRectF(s * 0.3, s * 0.32, s * 0.4, s * 0.4));
      break;
    case Glyph::kCopy:
      Sheet(p, QRectF(s * 0.14, s * 0.12, s * 0.46, s * 0.56));
      // The picture comes last because it overlaps the sheet's lower right corner and has to lie
      // in front.
      PictureFrame(p, QRectF(s * 0.4, s * 0.36, s * 0.46, s * 0.5));
      break;
    case Glyph::kFindFile:
      Folder(p, s);
      break;
    case Glyph::kInfo:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 110, 200));
      p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
      Letter(p, s, "i", Qt::white);
      break;
    case Glyph::kImport: {
      // A green arrow going down into the folder.
      Folder(p, s);
      p.setPen(QPen(kGreen, s / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(s * 0.5, s * 0.06), QPointF(s * 0.5, s * 0.66));
      p.drawPolyline(QPolygonF() << QPointF(s * 0.32, s * 0.48) << QPointF(s * 0.5, s * 0.66)
                                 << QPointF(s * 0.68, s * 0.48));
      break;
    }
  }
}

}  // namespace

// Both pixmaps are drawn afresh, 24 and 48 pixels for the default size, so a larger display gets
// sharp strokes and not an enlarged small icon. Like other QPixmap work, this needs the GUI
// application to exist.
QIcon GlyphIcon(Glyph glyph, int size) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pm(size * scale, size * scale);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawGlyph(p, glyph, size * scale);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QImage ProgramIconImage(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  double s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 70));
  p.drawRoundedRect(QRectF(s * 0.04, s * 0.1, s * 0.92, s * 0.72), s * 0.1, s * 0.1);
  // The card's 64 x 48 has the same 4:3 shape as the 0.76 x 0.57 area it is scaled into, so its
  // circle is not distorted.
  QImage card = TestCard("", "", 64, 48, 0);
  p.drawImage(QRectF(s * 0.12, s * 0.17, s * 0.76, s * 0.57), card);
  p.setBrush(QColor(60, 60, 70));
  // The stand's neck starts at 0.82, where the screen ends (0.1 + 0.72), and runs to 0.90,
  // slightly into the foot that begins at 0.88.
  p.drawRect(QRectF(s * 0.42, s * 0.82, s * 0.16, s * 0.08));
  p.drawRect(QRectF(s * 0.26, s * 0.88, s * 0.48, s * 0.06));
  return img;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

// The layers go from back to front: bars, ramp, ellipse, text. The seed must not be negative, as
// it is part of the index into the bars; 3 makes green the first bar, and 8 gives the same order
// as 0. The ramp's last step is 15 * 17 = 255, full white.
QImage TestCard(const QString& call, const QString& caption, int w, int h, int seed) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Colour bars, shifted by the seed.
  const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                         Qt::magenta, Qt::red,    Qt::blue, Qt::black};
  // Each bar is one pixel wider than its share, so no seam shows where edges fall between pixels;
  // the next bar paints over the excess. At w = 100 the first runs to 13.5 and the second starts
  // at 12.5.
  for (int i = 0; i < 8; ++i)
    p.fillRect(QRectF(w * i / 8.0, 0, w / 8.0 + 1, h), bars[(i + seed) % 8]);
  // A grey ramp along the bottom.
  for (int i = 0; i < 16; ++i)
    p.fillRect(QRectF(w * i / 16.0, h * 0.82, w / 16.0 + 1, h * 0.18),
               QColor::fromHsv(0, 0, i * 17));
  // The circle of a test card.
  p.setPen(QPen(Qt::white, std::max(1.0, w / 160.0)));
  // The fill is partly transparent: the bars still show through, yet are dark enough for white
  // text.
  p.setBrush(QColor(0, 0, 0, 140));
  // The shorter side sets the radius, so the ellipse fits wide and tall cards. At 320 x 240 r is
  // 86.4 and the ellipse ends at 194.4, just above the ramp at 196.8.
  double r = std::min(w, h) * 0.36;
  p.drawEllipse(QPointF(w / 2.0, h * 0.45), r * 1.2, r);
  // The caption depends on the call sign: without one, neither is drawn.
  if (!call.isEmpty()) {
    QFont f("DejaVu Sans");
    f.setBold(true);
    // The minimum keeps text on small cards from shrinking to nothing: h = 240 gives 40 pixels, h
    // = 30 gives 8 and not 5.
    f.setPixelSize(std::max(8, h / 6));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.25, w, h * 0.25), Qt::AlignCenter, call);
    f.setBold(false);
    f.setPixelSize(std::max(6, h / 14));
    p.setFont(f);
    p.drawText(QRectF(0, h * 0.5, w, h * 0.15), Qt::AlignCenter, caption);
  }
  return img;
}

}  // namespace kelvane::app
