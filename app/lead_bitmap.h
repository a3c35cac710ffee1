// The window's image control: shows one picture in a silver area of at
// least 320 x 240 that grows with the window. The picture fits the area
// with its aspect kept; the 1:1 view and the mouse wheel's zoom show it
// larger, with scroll bars. It takes the roles the logbook relies on:
// load a picture file, report its width, height and colour depth, paste
// from and copy to the clipboard, and save as JPEG or Windows bitmap.
//
// Qt's image readers (with the image-format plugins) decode what they can;
// ImageMagick (Magick++) decodes the rest (PC Paintbrush, WordPerfect
// bitmaps, every Targa variant). A role the control cannot perform throws
// LeadError with the message of that role's property number, for example
// "Error setting property at index #18" for a picture that cannot be loaded.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <stdexcept>

namespace kelvane::app {

class PictureCanvas;

// Property numbers of the roles, used in the error messages.
enum LeadProperty : int {
  kPropLoad = 18,
  kPropWidth = 20,
  kPropHeight = 21,
  kPropBits = 22,
  kPropPasteDone = 41,
  kPropCopy = 63,
  kPropPaste = 64,
  kPropSave = 65,
  kPropSaveBits = 66,
};

class LeadError : public std::runtime_error {
 public:
  LeadError(int property, bool setting);
  int property() const { return property_; }

 private:
  int property_;
};

// A decoded picture and the colour depth of its source.
struct LoadedPicture {
  QImage image;
  int bits = 0;  // 1, 4, 8, 24, 32 ... as stored in the source
};

// Starts ImageMagick once (single-threaded); every user of Magick++ in the
// program calls it first.
void InitImageLibrary();

// Decodes a picture file (Qt first, then Magick++). False when neither can.
bool ReadPictureFile(const QString& path, LoadedPicture& out);

// The colour depth a picture held in memory has (for a pasted picture).
int BitsOfImage(const QImage& image);

class TLEADBitmap : public QScrollArea {
  Q_OBJECT
 public:
  explicit TLEADBitmap(QWidget* parent = nullptr);

  // Load picture: reads and shows the file. A relative name is taken
  // relative to the working directory. Throws LeadError(18).
  void LoadPicture(const QString& file_name);
  // Shows no picture but a text in its place (a picture that is missing or
  // cannot be read); the sizes are 0 afterwards.
  void ShowPlaceholder(const QString& text);
  QString PlaceholderText() const { return placeholder_; }

  // Width, height (pixels) and bits per pixel of the picture shown; 0 when
  // none is shown.
  int PictureWidth() const { return picture_.image.width(); }
  int PictureHeight() const { return picture_.image.height(); }
  int BitsPerPixel() const { return picture_.image.isNull() ? 0 : picture_.bits; }
  bool HasPicture() const { return !picture_.image.isNull(); }
  const QImage& Picture() const { return picture_.image; }

  // True when the clipboard holds a picture.
  bool PasteAvailable() const;
  // The clipboard's picture replaces the one shown. Throws LeadError(64)
  // when the clipboard holds none.
  void Paste();
  // Marks the end of a paste; nothing more to do here.
  void PasteDone() {}
  // Puts the picture shown on the clipboard. Throws LeadError(63) when no
  // picture is shown.
  void Copy();

  // Bits per pixel the next save writes (24 is the only depth written).
  void SetSaveBits(int bits);
  // The colour of the area around and behind the picture.
  void SetBackground(const QColor& colour);

  // The view: fitted to the area (the default) or at a zoom factor with
  // scroll bars; SetActualSize(true) is 1:1. ZoomBy multiplies the scale
  // the picture is shown at (the wheel zooms by 1.25 a notch).
  bool FitsArea() const { return fit_; }
  void SetFitToArea(bool fit);
  void SetActualSize(bool on);
  bool ActualSize() const { return !fit_ && scale_ == 1.0; }
  void ZoomBy(double factor);
  double Scale() const;
  PictureCanvas* Canvas() const { return view_; }
  // Called on a double-click in the picture, and whenever the view's fit
  // or scale changes.
  std::function<void()> OnDoubleClick;
  std::function<void()> OnViewChanged;

  // Writes the picture shown: JPEG for the extensions .jpg, .jpeg, .jpe,
  // Windows bitmap for .bmp, always 24 bits per pixel. Throws LeadError(65)
  // when nothing is shown, the extension is neither, or the write fails.
  void Save(const QString& file_name);
  // The bytes Save would write for `file_name` (the format by its
  // extension), for a caller that writes the file itself. Throws as Save.
  QByteArray SaveBytes(const QString& file_name);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Show(LoadedPicture picture);
  // Sizes the canvas for the view in force and keeps the point at the
  // middle of the area where it was.
  void Layout();

  PictureCanvas* view_;
  bool fit_ = true;
  double scale_ = 1.0;
  LoadedPicture picture_;
  QString placeholder_;
  int save_bits_ = 24;
};

}  // namespace kelvane::app
