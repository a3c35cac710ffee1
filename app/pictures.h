// Pictures the program draws itself: its icon, the glyphs of the command
// buttons and the SSTV test card used for the demo log.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace kelvane::app {

// The glyphs of the window's buttons, by button.
enum class Glyph {
  kPrior,
  kNext,
  kAdd,
  kPost,
  kAbort,
  kDelete,
  kShowPicture,
  kEmail,
  kHomePage,
  kFind,
  kHelp,
  kPasteAdd,
  kPaste,
  kCopy,
  kFindFile,
  kInfo,
  kImport,  // not one of the form's own: the import of received pictures
};

QIcon GlyphIcon(Glyph glyph, int size = 24);
// The program's icon: a small screen showing a test card.
QIcon ProgramIcon();
QImage ProgramIconImage(int size);

// A colour test card of w x h pixels with the call sign and a caption, as a
// picture received by slow-scan television might look. `seed` varies the
// colours.
QImage TestCard(const QString& call, const QString& caption, int w, int h, int seed);

}  // namespace kelvane::app
