// The export writers, checked by reading back what they wrote: ADIF by its
// length-counted specifiers, CSV by an RFC 4180 reader, the gallery page by
// its markup.
#include <gtest/gtest.h>

#include <map>

#include "engine/base/code_page.h"
#include "logbook/adif_writer.h"
#include "logbook/csv_writer.h"
#include "logbook/gallery_page.h"

namespace kelvane::logbook {
namespace {

using AdifRecord = std::map<std::string, std::string>;

// Reads ADIF specifiers <NAME:LENGTH[:TYPE]>DATA, taking exactly LENGTH
// bytes; a length that does not fit the file fails the test.
std::vector<AdifRecord> ParseAdif(const std::string& text, AdifRecord* header) {
  std::vector<AdifRecord> records;
  AdifRecord current;
  // ADIF has a header only when the text does not begin with an opening angle bracket. Empty text
  // counts as an unfinished header, so it fails the check at the end.
  bool in_header = text.empty() || text[0] != '<';
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    size_t close = text.find('>', at);
    EXPECT_NE(close, std::string::npos);
    // EXPECT_NE does not leave the function. Without this break, close + 1 would wrap to 0 and the
    // scan would start over from the top.
    if (close == std::string::npos) break;
    std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    // Tag names compare without regard to case. The cast to unsigned char is needed because
    // toupper is undefined for negative values, which bytes above 127 can be.
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tag == "EOH") {
      *header = current;
      current.clear();
      in_header = false;
      continue;
    }
    if (tag == "EOR") {
      records.push_back(current);
      current.clear();
      continue;
    }
    size_t colon = tag.find(':');
    EXPECT_NE(colon, std::string::npos) << tag;
    // stoul stops at the first non-digit, so an optional type is ignored: both NAME:7 and NAME:7:S
    // give 7.
    size_t length = std::stoul(tag.substr(colon + 1));
    EXPECT_LE(at + length, text.size()) << tag;
    current[tag.substr(0, colon)] = text.substr(at, length);
    // Jumping over the data keeps angle brackets inside it from being read as tags; the comment of
    // the first entry contains such a pair around 73.
    at += length;
  }
  EXPECT_FALSE(in_header) << "no <EOH>";
  return records;
}

// One character of a quoted field at text[*i] (a doubled quote is one
// quote); false at the closing quote.
bool TakeQuoted(const std::string& text, size_t* i, std::string* field) {
  // The result becomes the caller's new quoted state. A quote as the very last character has no
  // successor to look at and so closes the field.
  const char c = text[*i];
  if (c == '"' && *i + 1 < text.size() && text[*i + 1] == '"') {
    *field += '"';
    // Moves onto the second quote of the pair; the caller's loop increment then steps past it.
    ++*i;
    return true;
  }
  if (c == '"') return false;
  *field += c;
  return true;
}

// An RFC 4180 reader: fields split at commas, records at CR LF, quoted
// fields with doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one empty row so that rows.back() is valid from the first field on. Each CR LF
  // opens another, so well-formed text ends with one empty row too many.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, was_quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      quoted = TakeQuoted(text, &i, &field);
    } else if (c == '"') {
      // An opening quote may stand only at the start of a field, before any character has been
      // collected.
      EXPECT_TRUE(field.empty()) << "quote inside an unquoted field";
      quoted = was_quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r') {
      // If the CR is the last character, text[i + 1] is the string's terminating null, so the
      // check fails without reading past the end.
      EXPECT_EQ(text[i + 1], '\n');
      ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      EXPECT_NE(c, '\n') << "bare LF";
      field += c;
    }
  }
  EXPECT_FALSE(quoted);
  // Leftover fields or characters here mean that the text did not end in CR LF. The spare empty
  // row is then dropped, so empty text gives no rows at all.
  EXPECT_TRUE(rows.back().empty() && field.empty()) << "last row without CR LF";
  rows.pop_back();
  (void)was_quoted;
  return rows;
}

// The first entry fills all nine fields with data that needs care in some format: multi-byte
// letters, quotes, a comma, angle brackets and an ampersand. The second sets only call and cat, to
// show what becomes of empty fields.
std::vector<LogEntry> Entries() {
  LogEntry a;
  a.call = "DL1ABC";
  a.name = ToUtf8("M\x9aLLER", kCodePage437);  // U with diaeresis
  a.cat = "BIRDS";
  a.qth = ToUtf8("K\x94LN", kCodePage437);  // o with diaeresis
  a.country = "GERMANY";
  a.email = "dl1abc@example.org";
  a.hpage = "http://example.org/?a=1&b=2";
  // The last three bytes are the euro sign, written directly in UTF-8 because code page 437 has no
  // such character.
  a.rem = "SAYS \"HI\", <73> & \xE2\x82\xAC";
  a.pixname = "DL1ABC.JPG";
  LogEntry b;
  b.call = "W1AW";
  b.cat = "CQ";
  return {a, b};
}

// The expected lengths count bytes after conversion to UTF-8, not characters; ParseAdif would cut
// the data short or run into the next tag if they were wrong.
TEST(AdifWriterTest, HeaderAndRecordsWithByteLengthsOfTheUtf8Data) {
  std::vector<LogEntry> entries = Entries();
  std::string text = AdifText(entries, "20261224 120000");
  EXPECT_NE(text[0], '<');
  AdifRecord header;
  std::vector<AdifRecord> records = ParseAdif(text, &header);
  EXPECT_EQ(header["ADIF_VER"], "3.1.0");
  EXPECT_EQ(header["PROGRAMID"], "Kelvane");
  EXPECT_EQ(header["CREATED_TIMESTAMP"], "20261224 120000");
  ASSERT_EQ(records.size(), 2u);
  AdifRecord want = {{"CALL", "DL1ABC"},
                     {"NAME", "M\xC3\x9CLLER"},
                     {"QTH", "K\xC3\xB6LN"},
                     {"COUNTRY", "GERMANY"},
                     {"EMAIL", "dl1abc@example.org"},
                     {"WEB", "http://example.org/?a=1&b=2"},
                     {"COMMENT", entries[0].rem},
                     {"MODE", "SSTV"},
                     {"APP_KELVANE_CATEGORY", "BIRDS"},
                     {"APP_KELVANE_PICTURE", "DL1ABC.JPG"}};
  // Comparing whole maps also fails on a field that should not be there. MODE is expected in both
  // records although Entries() sets nothing for it.
  EXPECT_EQ(records[0], want);
  // "MÜLLER" is 6 characters and 7 bytes.
  EXPECT_NE(text.find("<NAME:7>M\xC3\x9CLLER"), std::string::npos);
  // Empty fields are left out.
  AdifRecord want_b = {{"CALL", "W1AW"}, {"MODE", "SSTV"}, {"APP_KELVANE_CATEGORY", "CQ"}};
  EXPECT_EQ(records[1], want_b);
}

TEST(CsvWriterTest, HeaderRowAndOneRowPerEntryReadBackByAnRfc4180Reader) {
  std::vector<LogEntry> entries = Entries();
  // A line break inside a field must stay within its quotes. If it were written bare, the reader
  // would see a fourth row and the size check below would fail.
  entries[1].rem = "LINE\r\nBREAK";
  auto rows = ParseCsv(CsvText(entries));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"call", "name", "cat", "qth", "country", "email",
                                               "hpage", "rem", "pixname"}));
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"DL1ABC", "M\xC3\x9CLLER", "BIRDS", "K\xC3\xB6LN", "GERMANY",
                                      "dl1abc@example.org", "http://example.org/?a=1&b=2",
                                      entries[0].rem, "DL1ABC.JPG"}));
  EXPECT_EQ(rows[2][0], "W1AW");
  EXPECT_EQ(rows[2][7], "LINE\r\nBREAK");
}

TEST(GalleryPageTest, Html5PageWithEscapedTextsAndLinkedThumbnails) {
  std::vector<LogEntry> entries = Entries();
  std::vector<GalleryItem> items(2);
  items[0].entry = entries[0];
  items[0].thumbnail = "thumbs/DL1ABC.JPG.jpg";
  // The blank and the number sign must come out percent-encoded in the link, as %20 and %23; a
  // bare number sign would start a fragment and cut the file name short.
  items[0].picture = "pictures/DL1 ABC#1.JPG";
  items[0].thumb_width = 200;
  items[0].thumb_height = 150;
  items[1].entry = entries[1];
  std::string page = GalleryPage(items, "Log <of> me");
  // rfind with position 0 can match only at the very start, so this tests that the page begins
  // with the text.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Log &lt;of&gt; me</title>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"pictures/DL1%20ABC%231.JPG\"><img src=\"thumbs/DL1ABC.JPG.jpg\" "
                      "alt=\"DL1ABC\" width=\"200\" height=\"150\"></a>"),
            std::string::npos);
  EXPECT_NE(page.find("SAYS &quot;HI&quot;, &lt;73&gt; &amp; \xE2\x82\xAC"), std::string::npos);
  EXPECT_NE(page.find("K\xC3\xB6LN, GERMANY"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"none\">no picture</div>"), std::string::npos);
  size_t figures = 0;
  // The increment moves past the start of the match just found; without it find would return the
  // same position forever. An entry without a picture still gets its figure, hence 2.
  for (size_t at = 0; (at = page.find("<figure>", at)) != std::string::npos; ++at) ++figures;
  EXPECT_EQ(figures, 2u);
  EXPECT_EQ(HtmlEscaped("a'b"), "a&#39;b");
}

}  // namespace
}  // namespace kelvane::logbook
