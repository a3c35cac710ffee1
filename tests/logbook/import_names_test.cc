/*
 * Checks how incoming pictures are named: which extensions are accepted and how they are
 * normalised, how a file name is built from the time, and how the name gives way when the callback
 * reports it as taken.
 */
#include "logbook/import_names.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvane::logbook {
namespace {

TEST(ImportNamesTest, ExtensionsTheLogKeeps) {
  const struct {
    const char* file;
    const char* ext;
  } cases[] = {{"a.jpg", "JPG"}, {"b.JPEG", "JPG"}, {"c.jpe", "JPG"}, {"d.tiff", "TIF"},
               {"e.Png", "PNG"}, {"f.pcx", "PCX"},  {"g.tga", "TGA"}, {"h.wpg", "WPG"},
               {"i.bmp", "BMP"}, {"j.gif", ""},     {"notes", ""},    {"k.txt", ""}};
  for (const auto& c : cases) EXPECT_EQ(PictureExtension(c.file), c.ext) << c.file;
}

TEST(ImportNamesTest, NamesFromTheMinuteFitTwelveCharactersAndGiveWayWhenTaken) {
  // Month, day, hour and minute give "03070905"; the year and the seconds do not enter the name.
  PictureTime t{2026, 3, 7, 9, 5, 59};
  std::set<std::string> taken;
  auto is_taken = [&](const std::string& n) { return taken.count(n) > 0; };
  EXPECT_EQ(ImportName(t, "JPG", is_taken), "03070905.JPG");
  taken = {"03070905.JPG"};
  // The last digit gives way to a letter first. Once A to Z are taken too, the last two characters
  // become letters, giving "030709AA".
  EXPECT_EQ(ImportName(t, "JPG", is_taken), "0307090A.JPG");
  EXPECT_EQ(ImportName(t, "PNG", is_taken), "03070905.PNG");
  for (char c = 'A'; c <= 'Z'; ++c) taken.insert(std::string("0307090") + c + ".JPG");
  EXPECT_EQ(ImportName(t, "JPG", is_taken), "030709AA.JPG");
  // Every name of the minute taken: none.
  EXPECT_EQ(ImportName(t, "JPG", [](const std::string&) { return true; }), "");
  for (const std::string& n : taken) EXPECT_EQ(n.size(), 12u);
  EXPECT_EQ(ReceivedRemark(t), "RECEIVED 2026-03-07 09:05:59");
}

}  // namespace
}  // namespace kelvane::logbook
