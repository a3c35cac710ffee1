// Real picture files of every format the window reads, written in the test
// with Qt's image writers and Magick++ (PC Paintbrush, Targa), and the one
// format neither can write (WordPerfect bitmap) built from its layout.
#pragma once

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <functional>
#include <string>

#include "app/lead_bitmap.h"
#include "tests/support/temp_dir.h"

namespace kelvane::app::testing {

inline void SaveQt(const QImage& img, const std::string& path, const char* format) {
  QImageWriter writer(QString::fromStdString(path), format);
  ASSERT_TRUE(writer.write(img)) << path << ": " << writer.errorString().toStdString();
}

inline void SaveMagick(const QImage& img, const std::string& path,
                       const std::function<void(Magick::Image&)>& adjust) {
  InitImageLibrary();
  QImage rgb = img.convertToFormat(QImage::Format_RGB888);
  Magick::Image m(rgb.width(), rgb.height(), "RGB", Magick::CharPixel, rgb.bits());
  if (adjust) adjust(m);
  m.write(path);
}

// A WordPerfect bitmap (WPG 1) built from the format: a 16 x 8 picture of
// one bit per pixel, left half set. ImageMagick cannot write this format.
inline std::string WpgFixture() {
  auto word = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  std::string header = std::string("\xFFWPC", 4) + std::string("\x10\0\0\0", 4) +  // data at 16
                       std::string("\x01\x16\x01\x00", 4) + std::string(4, '\0');
  auto record = [](int type, const std::string& data) {
    return std::string{static_cast<char>(type), static_cast<char>(data.size())} + data;
  };
  std::string start = record(0x0F, std::string("\x01\x00", 2) + word(16) + word(8));
  std::string rows;
  for (int y = 0; y < 8; ++y) rows += std::string("\x02\xFF\x00", 3);  // literal run of 2 bytes
  std::string bitmap = record(0x0B, word(16) + word(8) + word(1) + word(75) + word(75) + rows);
  return header + start + bitmap + record(0x10, "");
}

// The extensions of every format the open dialog offers.
inline const std::vector<std::string>& EveryPictureExtension() {
  static const std::vector<std::string> ext = {"JPG", "BMP", "PCX", "PNG", "TGA", "TIF", "WPG"};
  return ext;
}

// Writes `img` as a real file of the format its extension names (the WPG
// is the fixed two-colour fixture, whatever `img` holds).
inline void WritePicture(const QImage& img, const std::string& path) {
  std::string ext = QFileInfo(QString::fromStdString(path)).suffix().toUpper().toStdString();
  if (ext == "JPG" || ext == "JPEG") return SaveQt(img, path, "JPEG");
  if (ext == "BMP") return SaveQt(img, path, "BMP");
  if (ext == "PNG") return SaveQt(img, path, "PNG");
  if (ext == "TIF" || ext == "TIFF") return SaveQt(img, path, "TIFF");
  if (ext == "WPG") return kelvane::testing::WriteFileBytes(path, WpgFixture());
  SaveMagick(img, path, nullptr);  // PCX, TGA
}

}  // namespace kelvane::app::testing
