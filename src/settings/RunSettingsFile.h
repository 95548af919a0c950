#pragma once

#include <array>
#include <string>

#include "settings/RunSettings.h"

namespace ratemill {

// The choices of the main window's lists, in their order: `Ratemill.ini`
// stores the index of the chosen entry. Entry 0 keeps the source's value
// (rate, bits) or leaves the converter's default (noise shape).
inline constexpr std::array<int, 6> kStoredRates = {0, 32000, 44100, 48000, 96000, 192000};
inline constexpr std::array<int, 4> kStoredBits = {0, 8, 16, 24};
inline constexpr std::array<int, 4> kStoredNoiseShapes = {-1, 0, 1, 2};

// The settings in `path` (section "Einstellungen"); a missing file or key
// gives the value a fresh installation has. Never fails.
TRunSettings LoadRunSettings(const std::string& path);

// Writes every stored key of `settings` into `path` in one atomic
// replacement; keys and sections of other owners stay as they are. Throws
// `platform::EIniFileError` when the file cannot be written.
void SaveRunSettings(const std::string& path, const TRunSettings& settings);

}  // namespace ratemill
