// Code page 437 <-> UTF-8 for the tool's terminal and CSV output.
#include "cli/cp437.h"

#include <cstdint>

namespace kelvane::cli {
namespace {

// Unicode code points of the bytes 0x80..0xFF of code page 437.
constexpr uint16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are the longest form written, which reaches U+FFFF. That suffices because the code
// points come from the 16-bit table or are plain ASCII. U+00C7 becomes C3 87, and U+2588 becomes
// E2 96 88.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length (1 for a byte
// that does not start a valid sequence, with *cp = 0xFFFD).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t* cp) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  // The high bits of the first byte give the length of the sequence. 0 marks a byte that cannot
  // start one, such as a continuation byte.
  size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 1) {
    *cp = b0;
    return 1;
  }
  // The length test keeps the loop below from reading past the end when the text stops in the
  // middle of a sequence.
  if (n == 0 || i + n > text.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  // The mask drops the length bits and keeps the payload: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  uint32_t v = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      // Only the first byte is consumed, so the byte that broke the sequence is decoded afresh. E2
      // followed by "A" yields "?" and then "A" in Utf8ToCp437.
      return 1;
    }
    v = (v << 6) | (b & 0x3F);
  }
  *cp = v;
  return n;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // This is a lower bound, since bytes from 0x80 up grow to two or three bytes.
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    AppendUtf8(out, b < 0x80 ? b : kHighHalf[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    // The returned length is at least 1, so the loop moves on even over malformed input.
    i += DecodeUtf8(text, i, &cp);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // This stays in place when the search finds nothing, which includes the 0xFFFD that DecodeUtf8
    // reports for malformed bytes.
    char mapped = '?';
    for (int k = 0; k < 128; ++k) {
      if (kHighHalf[k] == cp) {
        // The table index is the byte minus 0x80, the reverse of the lookup in Cp437ToUtf8: U+00E9
        // is found at index 2 and becomes byte 0x82.
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace kelvane::cli
