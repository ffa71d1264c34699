// The application's two themes, light and dark, from the pink brand seed with fixed overrides.
#pragma once

#include <string>
#include <vector>

#include "toolkit/material/theme.h"

namespace app {

inline constexpr char kFontFamily[] = "Inter";
// The fixed-width face of JSON, share links and log lines (shipped with the assets).
inline constexpr char kMonospaceFontFamily[] = "DejaVu Sans Mono";

struct AppTheme {
  static const toolkit::ThemeData& lightTheme();
  static const toolkit::ThemeData& darkTheme();
  // Fonts asked for where "Inter" lacks a glyph (emoji, symbols).
  static const std::vector<std::string>& fontFamilyFallback();
  // The brand colours, also used together as a gradient.
  static constexpr toolkit::Color primary{0xFFFF4FA3};
  static constexpr toolkit::Color secondary{0xFFFF7BBD};
  static constexpr toolkit::Color tertiary{0xFFFFB38A};
};

}  // namespace app
