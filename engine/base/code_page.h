// Code pages of table text. The engine stores, compares and indexes the bytes
// of a table as they are; this module says which code page those bytes are
// in and converts them to and from UTF-8 for the people who read and type
// them (the window, kelvane-db). Every conversion goes through iconv.
//
// A code page is named by its number as Windows numbers them: 437, 850, 852,
// 866, 1250, 1251, 1252, ..., kCodePageLatin1 (ISO 8859-1) and kCodePageUtf8.
//
// Where a table says its code page (the first that names a known one wins):
//   1. a file beside the table with the extension CPG, holding a code page
//      name such as "UTF-8", "1252", "ANSI 1251" or "ISO-8859-1" (GDAL and
//      shapelib write it);
//   2. header byte 29, the language driver (dBASE, FoxPro, python-dbf);
//   3. nothing: code page 437, the code page of Kelvane's own files.
//
// Upper-casing outside code page 437. Comparisons, SEARCH, UPPER and index
// keys work on the stored bytes whatever the code page, so their case rules
// are those of code page 437 applied to bytes:
//   - UPPER and LOWER change a..z and A..Z only; every other byte stays, so
//     in any code page accented letters keep their case (UPPER("über") is
//     "üBER") and UTF-8 sequences are never broken.
//   - Names and SEARCH (UpperName) also fold the bytes 0x84 0x94 0x81 0xA4
//     0x82 0x86 0x87 0x91 (ä ö ü ñ é å ç æ in 437) to 0x8E 0x99 0x9A 0xA5
//     0x90 0x8F 0x80 0x92. In other code pages those bytes are other
//     characters: in 1252 and ISO 8859-1 accented letters (0xC0..0xFF) are
//     not folded, so SEARCH "öl" does not find "ÖL", while "„" (0x84)
//     matches "Ž" (0x8E); in 866 "д" (0xA4) matches "е" (0xA5); in UTF-8
//     the folding meets the second byte of two-byte letters, so SEARCH
//     "jäger" (C3 A4) finds "jåger" (C3 A5) but not "JÄGER" (C3 84).
//   - Index keys hold the bytes as the key expression yields them; an index
//     orders them by byte value, which is the alphabet only for ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr int kCodePage437 = 437;
inline constexpr int kCodePageLatin1 = 28591;  // ISO 8859-1
inline constexpr int kCodePageUtf8 = 65001;

// The language-driver byte that Kelvane writes into the tables it creates.
inline constexpr uint8_t kLanguageDriver437 = 0x01;

// The code page that a language-driver byte declares; 0 for none (0x00) and
// for a byte this module does not know.
int CodePageOfLanguageDriver(uint8_t language_driver);

// The code page that the text of a CPG file names; 0 when it names none this
// module knows. Letter case, blanks and a line end are ignored.
int CodePageOfCpg(std::string_view text);

// The code page of the table at `dbf_path` whose header byte 29 is
// `language_driver`, by the rules above. The CPG file is found by the table's
// name with the extension CPG (in any letter case), read through the engine's
// file system; one that cannot be read counts as absent.
int TableCodePage(const std::string& dbf_path, uint8_t language_driver);

// True for the code pages this module can convert.
bool KnownCodePage(int code_page);

// A short name for messages: "437", "1252", "ISO-8859-1", "UTF-8".
std::string CodePageName(int code_page);

// The table bytes `bytes` of `code_page` as UTF-8. Never fails: a byte that
// has no character in the code page (or a broken UTF-8 sequence in a UTF-8
// table, such as a character cut at the end of a field) comes out as U+FFFD.
// An unknown code page is read as 437.
std::string ToUtf8(std::string_view bytes, int code_page);

// The bytes of `code_page` for the UTF-8 text `text`. Returns false, with
// `bytes` untouched, when the text holds a character the code page cannot
// hold or is not valid UTF-8; `bad` (when given) then receives that
// character in UTF-8 (the offending bytes for broken UTF-8).
bool FromUtf8(std::string_view text, int code_page, std::string& bytes, std::string* bad = nullptr);

// The message for a refused character: "The character "€" cannot be stored
// in code page 437".
std::string UnmappableMessage(std::string_view bad, int code_page);

// Upper case of a byte of a table name, alias, field name or SEARCH text:
// a..z and the code-page-437 letters 0x84 0x94 0x81 0xA4 0x82 0x86 0x87 0x91
// (the rules above tell what that means in a table of another code page).
char UpperName(char c);
std::string UpperName(std::string_view text);

}  // namespace kelvane
