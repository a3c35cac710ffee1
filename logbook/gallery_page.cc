/*
 * Builds the gallery's HTML page as one string, a figure for each item in the order given. Texts
 * pass through HtmlEscaped, and file names go through UrlPath before that. Line wraps each caption
 * text in a span whose class the style block can address.
 */
#include "logbook/gallery_page.h"

#include <cstdio>

namespace kelvane::logbook {
namespace {

// The .call and .cat rules match class names that GalleryPage passes to Line; renaming one side
// alone loses the style.
const char kStyle[] =
    "body{font-family:sans-serif;background:#202830;color:#e8e8e8;margin:1em}"
    "h1{font-size:1.4em}"
    ".gallery{display:flex;flex-wrap:wrap;gap:1em}"
    "figure{margin:0;width:220px;background:#303a44;border-radius:6px;padding:8px}"
    "figure img{display:block;max-width:100%;height:auto;margin:auto}"
    ".none{height:120px;display:flex;align-items:center;justify-content:center;"
    "background:#404a54;color:#a0a0a0}"
    "figcaption{margin-top:6px;font-size:0.85em;line-height:1.35}"
    ".call{font-weight:bold;font-size:1.15em;color:#ffd060}"
    ".cat{color:#90c8ff}";

std::string Line(const char* css_class, const std::string& text) {
  // An empty text gives no span and no <br>, so the caption has no blank lines.
  if (text.empty()) return {};
  return std::string("<span class=\"") + css_class + "\">" + HtmlEscaped(text) + "</span><br>";
}

}  // namespace

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  // One pass over the source characters means an added '&' is not escaped again: "<" becomes
  // "&lt;", not "&amp;lt;". With both quote kinds replaced, the result also fits inside a quoted
  // attribute.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UrlPath(const std::string& name) {
  std::string out;
  // The bytes must be unsigned: a negative char would widen to eight hex digits and overrun the
  // three that hex has room for. A space becomes %20, and "é" in UTF-8 becomes %C3%A9.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string GalleryPage(const std::vector<GalleryItem>& items, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      HtmlEscaped(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
      HtmlEscaped(title) + "</h1>\n<main class=\"gallery\">\n";
  for (const GalleryItem& item : items) {
    const LogEntry& e = item.entry;
    out += "<figure>";
    // The thumbnail alone decides whether a picture is shown; the link then uses item.picture as
    // it stands.
    if (!item.thumbnail.empty()) {
      out += "<a href=\"" + HtmlEscaped(UrlPath(item.picture)) + "\"><img src=\"" +
             HtmlEscaped(UrlPath(item.thumbnail)) + "\" alt=\"" +
             HtmlEscaped(e.call.empty() ? e.pixname : e.call) + "\"";
      // Given both sizes, a browser can reserve the space before the image loads; a width of 0
      // leaves them out.
      if (item.thumb_width > 0)
        out += " width=\"" + std::to_string(item.thumb_width) + "\" height=\"" +
               std::to_string(item.thumb_height) + "\"";
      out += "></a>";
    } else {
      out += "<div class=\"none\">no picture</div>";
    }
    // The comma appears only between two texts: "Oslo" and "Norway" give "Oslo, Norway", while a
    // country alone stands without it.
    std::string place = e.qth;
    if (!e.country.empty()) place += (place.empty() ? "" : ", ") + e.country;
    out += "<figcaption>" + Line("call", e.call) + Line("name", e.name) + Line("place", place) +
           Line("cat", e.cat) + Line("rem", e.rem) + "</figcaption></figure>\n";
  }
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace kelvane::logbook
