// The memo engine's registration: fills Eng().Hooks.memo so that the table
// engine opens, closes and packs memo files with their tables and the
// expression engine reads memo values. Call after StartEngine (which clears
// the hooks); StartEngine itself calls it.
#pragma once

namespace kelvane {

void RegisterMemoEngine();

}  // namespace kelvane
