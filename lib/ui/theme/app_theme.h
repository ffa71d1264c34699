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
  // The peach as the colour of text: in the light theme a deeper tone of it, which reads at
  // better than 4.5:1 on white (the brand's own peach gives 1.7:1).
  static constexpr toolkit::Color tertiaryOnLight{0xFFA8551E};
  static toolkit::Color tertiaryText(const toolkit::ThemeData& theme) {
    return theme.brightness() == toolkit::Brightness::light ? tertiaryOnLight : theme.colorScheme.tertiary;
  }
  // Colours of text beside the scheme's, each reading at 4.5:1 or better on the theme's pages,
  // cards, tiles (the selected one too) and on its own faint tint: the grey of secondary lines
  // (addresses, times, labels, hints), and the green, amber and red of a state (active or
  // fast, middling, inactive or slow). In the light theme they are deeper tones of the dark
  // theme's, which would read at 2:1 on white.
  static toolkit::Color mutedText(const toolkit::ThemeData& theme);
  static toolkit::Color positiveText(const toolkit::ThemeData& theme);
  static toolkit::Color cautionText(const toolkit::ThemeData& theme);
  static toolkit::Color negativeText(const toolkit::ThemeData& theme);
};

}  // namespace app
