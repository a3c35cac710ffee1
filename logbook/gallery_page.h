// The index.html of an exported picture gallery: valid HTML5 with its style
// in the page (CSS only, no script), one figure per entry holding the
// thumbnail, linked to the full picture, and the call, name, QTH, country,
// category and remarks. Every text is HTML-escaped.
#pragma once

#include <string>
#include <vector>

#include "logbook/log_entry.h"

namespace kelvane::logbook {

struct GalleryItem {
  LogEntry entry;         // UTF-8 texts
  std::string thumbnail;  // relative URL of the thumbnail; empty: no picture
  std::string picture;    // relative URL of the full picture
  int thumb_width = 0, thumb_height = 0;
};

std::string GalleryPage(const std::vector<GalleryItem>& items, const std::string& title);

// `text` with &, <, >, " and ' written as character references.
std::string HtmlEscaped(const std::string& text);

// A file name as a relative URL: bytes other than letters, digits and
// "-._~/" percent-encoded.
std::string UrlPath(const std::string& name);

}  // namespace kelvane::logbook
