// Small text helpers of the component layer (texts are table bytes).
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The text with the ASCII capitals made small; other bytes stay as they are.
std::string AsciiLower(std::string text);

}  // namespace kelvane
