/*
 * Checks ParseCommandLine with two tables of argument lists: accepted lists are compared field by
 * field with a wanted CommandLine, refused ones by the message left in error. Each row gets a
 * fresh CommandLine and error string, so nothing carries over between cases.
 */
#include "logbook/command_line.h"

#include <gtest/gtest.h>

namespace kelvane::logbook {
namespace {

// A row names just the fields it sets and the others keep their defaults, so a value that spills
// into another field is caught too. A lone "-" after --export-csv is its value, not another
// option.
TEST(CommandLineTest, OptionsTakeTheirValueAfterABlankOrAnEqualsSign) {
  const struct {
    std::vector<std::string> args;
    CommandLine want;
  } cases[] = {
      {{}, {}},
      {{"--log", "/data/log"}, {.log_dir = "/data/log"}},
      {{"--pictures=/pix", "--log=/l"}, {.log_dir = "/l", .pictures_dir = "/pix"}},
      {{"--export-adif", "a.adi", "--export-csv", "c.csv", "--export-gallery", "web"},
       {.export_adif = "a.adi", .export_csv = "c.csv", .export_gallery = "web"}},
      {{"--help"}, {.help = true}},
      {{"--export-csv", "-", "--export-adif=a.adi"}, {.export_adif = "a.adi", .export_csv = "-"}},
  };
  for (const auto& c : cases) {
    CommandLine got;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &got, &error)) << error;
    EXPECT_EQ(got.log_dir, c.want.log_dir);
    EXPECT_EQ(got.pictures_dir, c.want.pictures_dir);
    EXPECT_EQ(got.export_adif, c.want.export_adif);
    EXPECT_EQ(got.export_csv, c.want.export_csv);
    EXPECT_EQ(got.export_gallery, c.want.export_gallery);
    EXPECT_EQ(got.help, c.want.help);
    EXPECT_EQ(got.Exports(), !c.want.export_adif.empty() || !c.want.export_gallery.empty());
  }
}

// A value can be missing in three ways: the list ends, nothing follows the equals sign, or the
// next argument is empty.
TEST(CommandLineTest, UnknownArgumentsAndMissingValuesAreRefusedWithTheirName) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--log"}, "--log needs a value"},
      {{"--pictures="}, "--pictures needs a value"},
      {{"--export-csv", ""}, "--export-csv needs a value"},
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"vestra.dbf"}, "unknown argument \"vestra.dbf\""},
      {{"--export-csv", "-", "--export-adif", "-"}, "only one export can go to standard output"},
      {{"--export-gallery=-"}, "--export-gallery needs a folder"},
  };
  for (const auto& c : cases) {
    CommandLine got;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &got, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kelvane::logbook
