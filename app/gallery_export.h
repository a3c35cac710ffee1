// The HTML gallery export: a folder with index.html (see
// logbook/gallery_page.h), thumbs/ with a JPEG thumbnail per picture and
// pictures/ with the full pictures (copied as they are when a browser shows
// their format, else converted to PNG). Records without a picture file get
// a figure without thumbnail. Every file is written through the OS seam.
#pragma once

#include <QString>
#include <vector>

#include "logbook/log_entry.h"

namespace kelvane::app {

// False with `error` set (a message for the user) when a file or folder
// cannot be written. `missing`, when given, counts the entries that name a
// picture not found (or not readable) in `pictures_dir`.
bool ExportGallery(const std::vector<logbook::LogEntry>& entries, const QString& pictures_dir,
                   const QString& out_dir, QString* error, int* missing = nullptr);

}  // namespace kelvane::app
