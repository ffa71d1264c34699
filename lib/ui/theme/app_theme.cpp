/*
 * Builds the light and dark themes and the few text colours that lie outside them. Colours pass
 * through two steps: seedScheme() gives a full generated scheme, and brandScheme() lays the
 * brand's accents and surfaces over it. buildTheme() then turns the result into text styles and
 * component settings, with the light flag choosing where the two themes differ. lightTheme() and
 * darkTheme() each keep their finished theme, so a colour changed in an early step reaches every
 * component that reads it from the scheme.
 */
#include "lib/ui/theme/app_theme.h"

namespace app {
namespace {

using toolkit::Brightness;
using toolkit::Color;
using toolkit::ColorScheme;
using toolkit::EdgeInsets;
using toolkit::TextStyle;
using toolkit::ThemeData;

// The scheme the tonal palettes of the seed 0xFFFF4FA3 give (hue 356.8, chroma 82.7): primary
// palette at the seed's chroma, secondary at 16, tertiary at hue + 60 with 24, neutral at 4,
// neutral variant at 8, error at hue 25 with 84. Worked out once and written down.
ColorScheme seedScheme(Brightness brightness) {
  ColorScheme c;
  c.brightness = brightness;
  if (brightness == Brightness::light) {
    c.primary = Color(0xFFB7046C), c.onPrimary = Color(0xFFFFFFFF);
    c.primaryContainer = Color(0xFFFFD9E4), c.onPrimaryContainer = Color(0xFF3E0021);
    c.secondary = Color(0xFF735760), c.onSecondary = Color(0xFFFFFFFF);
    c.secondaryContainer = Color(0xFFFFD9E4), c.onSecondaryContainer = Color(0xFF2A151D);
    c.tertiary = Color(0xFF7D5636), c.onTertiary = Color(0xFFFFFFFF);
    c.tertiaryContainer = Color(0xFFFFDCC4), c.onTertiaryContainer = Color(0xFF2F1400);
    c.error = Color(0xFFBA1A1A), c.onError = Color(0xFFFFFFFF);
    c.errorContainer = Color(0xFFFFDAD6), c.onErrorContainer = Color(0xFF410002);
    c.background = Color(0xFFFFFBFA), c.onBackground = Color(0xFF201A1C);
    c.surface = Color(0xFFFFFBFA), c.onSurface = Color(0xFF201A1C);
    c.surfaceVariant = Color(0xFFF2DDE2), c.onSurfaceVariant = Color(0xFF514347);
    c.outline = Color(0xFF837377), c.outlineVariant = Color(0xFFD5C2C6);
    c.inverseSurface = Color(0xFF352F30), c.onInverseSurface = Color(0xFFFAEEF0);
    c.inversePrimary = Color(0xFFFFB0CC);
  } else {
    // Mirrors the light half: the dark primary FFB0CC is the light inversePrimary, and the dark
    // inversePrimary B7046C is the light primary. Values from a new seed have to be entered in
    // both halves together.
    c.primary = Color(0xFFFFB0CC), c.onPrimary = Color(0xFF640038);
    c.primaryContainer = Color(0xFF8D0051), c.onPrimaryContainer = Color(0xFFFFD9E4);
    c.secondary = Color(0xFFE2BDC8), c.onSecondary = Color(0xFF422932);
    c.secondaryContainer = Color(0xFF5A3F48), c.onSecondaryContainer = Color(0xFFFFD9E4);
    c.tertiary = Color(0xFFF0BC96), c.onTertiary = Color(0xFF48290D);
    c.tertiaryContainer = Color(0xFF623F21), c.onTertiaryContainer = Color(0xFFFFDCC4);
    c.error = Color(0xFFFFB4AB), c.onError = Color(0xFF690004);
    c.errorContainer = Color(0xFF93000A), c.onErrorContainer = Color(0xFFFFDAD6);
    c.background = Color(0xFF201A1C), c.onBackground = Color(0xFFEBE0E2);
    c.surface = Color(0xFF201A1C), c.onSurface = Color(0xFFEBE0E2);
    c.surfaceVariant = Color(0xFF514347), c.onSurfaceVariant = Color(0xFFD5C2C6);
    c.outline = Color(0xFF9D8C91), c.outlineVariant = Color(0xFF514347);
    c.inverseSurface = Color(0xFFEBE0E2), c.onInverseSurface = Color(0xFF352F30);
    c.inversePrimary = Color(0xFFB7046C);
  }
  c.surfaceTint = c.primary;  // the generated primary; the override below leaves it
  c.shadow = Color(0xFF000000);
  c.scrim = Color(0xFF000000);
  return c;
}

// Replaces the accents, page and surface colours, outline and inversePrimary of the generated
// scheme. The container, error and inverse surface colours, and the text colours for background
// and surface, stay as seedScheme() gave them, so a new background here must still suit the
// generated onBackground.
ColorScheme brandScheme(Brightness brightness) {
  const bool light = brightness == Brightness::light;
  ColorScheme c = seedScheme(brightness);
  // The three accents are the same in both themes; only the surfaces around them change with the
  // brightness.
  c.primary = AppTheme::primary;
  c.secondary = AppTheme::secondary;
  c.tertiary = AppTheme::tertiary;
  c.background = light ? Color(0xFFFFF6FB) : Color(0xFF0E0A12);
  c.surface = light ? Color(0xFFFFFFFF) : Color(0xFF17101D);
  c.surfaceVariant = light ? Color(0xFFFFE6F3) : Color(0xFF221427);
  c.outline = light ? Color(0xFFEAC3D8) : Color(0xFF3A243F);
  c.inversePrimary = light ? Color(0xFFFF5BB0) : Color(0xFFFF7BBD);
  // The generated dark scheme pairs pale accents with dark text, such as 640038 on FFB0CC. Once
  // the accents are replaced those pairs no longer belong together, so white is set for all three
  // in both themes.
  c.onPrimary = c.onSecondary = c.onTertiary = Color(0xFFFFFFFF);
  return c;
}

// Sets the family on each style, so styles made here do not depend on the one given to
// ThemeData::from(). The height goes through unchanged, 0 where the caller names none.
TextStyle style(double size, int weight, Color color, double height = 0) {
  TextStyle s;
  s.fontFamily = kFontFamily;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  s.height = height;
  return s;
}

// Expects a brightness and gives a complete theme; what is not assigned here keeps the value that
// ThemeData::from() derived from the scheme.
ThemeData buildTheme(Brightness brightness) {
  const bool light = brightness == Brightness::light;
  const ColorScheme scheme = brandScheme(brightness);
  const Color onSurfaceVariant = scheme.onSurfaceVariant;
  // Shared by cards, bottom sheets and message bars, so they change together. In the light theme
  // it equals scheme.surface, but in the dark one it is 1B1220 against a surface of 17101D.
  const Color cardColor = light ? Color(0xFFFFFFFF) : Color(0xFF1B1220);

  // Has to come first, since the assignments below replace parts of what it fills in.
  ThemeData t = ThemeData::from(scheme, kFontFamily);
  t.fontFamilyFallback = AppTheme::fontFamilyFallback();
  t.monospaceFontFamily = kMonospaceFontFamily;
  t.scaffoldBackgroundColor = scheme.background;
  t.cardColor = cardColor;

  t.textTheme.displayLarge = style(32, 800, scheme.onBackground, 1.1);
  t.textTheme.titleLarge = style(22, 700, scheme.onBackground, 1.2);
  t.textTheme.titleMedium = style(18, 600, scheme.onBackground);
  t.textTheme.bodyLarge = style(16, 500, scheme.onSurface);
  t.textTheme.bodyMedium = style(14, 400, scheme.onSurface);
  t.textTheme.bodySmall = style(13, 400, onSurfaceVariant);
  // The scheme's onPrimary is white in both themes, so this style is meant for text on an accent
  // fill. On a light card, also white, it would vanish unless its colour were replaced.
  t.textTheme.labelLarge = style(15, 600, scheme.onPrimary);

  t.appBarTheme.backgroundColor = scheme.background;
  t.appBarTheme.foregroundColor = scheme.onBackground;
  t.appBarTheme.elevation = 0;
  t.appBarTheme.centerTitle = true;

  t.cardTheme.color = cardColor;
  // The light theme lifts cards with a faint pink-tinted shadow at elevation 4. The dark one uses
  // elevation 0 and relies on the card colour 1B1220 being a little lighter than the page's
  // 0E0A12.
  t.cardTheme.shadowColor = light ? scheme.primary.withOpacity(0.10) : Color(0xFF000000);
  t.cardTheme.elevation = light ? 4 : 0;
  t.cardTheme.margin = EdgeInsets::all(0);
  t.cardTheme.radius = 20;

  t.listTileTheme.radius = 12;
  t.listTileTheme.iconColor = onSurfaceVariant;
  t.listTileTheme.textColor = scheme.onSurface;
  t.listTileTheme.titleTextStyle = style(16, 600, scheme.onSurface);
  t.listTileTheme.subtitleTextStyle = style(13, 400, onSurfaceVariant);

  // Dividers, field borders and unselected segments all thin the same outline colour, at 0.20 or
  // 0.30, so a change to the brand outline shows in each of them.
  t.dividerTheme.color = scheme.outline.withOpacity(0.20);
  t.dividerTheme.space = 24;
  t.dividerTheme.thickness = 1;

  t.inputDecorationTheme.filled = true;
  t.inputDecorationTheme.fillColor = light ? Color(0xFFF0F8FF) : Color(0xFF1A243D);
  t.inputDecorationTheme.contentPadding = EdgeInsets::symmetric(20, 16);
  t.inputDecorationTheme.radius = 16;
  t.inputDecorationTheme.labelStyle = style(14, 500, onSurfaceVariant);
  // Lighter than typed text, and still 4.5:1 on the field's fill.
  t.inputDecorationTheme.hintStyle = style(14, 400, onSurfaceVariant.withOpacity(0.80));
  // Focus changes both the colour and the width, from 1 to 2, so it does not rest on colour alone.
  t.inputDecorationTheme.enabledBorder = toolkit::BorderSide{scheme.outline.withOpacity(0.30), 1};
  t.inputDecorationTheme.focusedBorder = toolkit::BorderSide{scheme.primary, 2};

  t.bottomSheetTheme.backgroundColor = cardColor;
  t.bottomSheetTheme.topRadius = 28;
  t.bottomSheetTheme.showDragHandle = true;
  t.bottomSheetTheme.dragHandleSize = {40, 4};
  t.bottomSheetTheme.dragHandleColor = onSurfaceVariant.withOpacity(0.40);

  t.segmentedButtonTheme.textStyle = style(13, 600, onSurfaceVariant);
  t.segmentedButtonTheme.padding = EdgeInsets::symmetric(16, 12);
  t.segmentedButtonTheme.radius = 12;
  t.segmentedButtonTheme.borderWidth = 1.5;
  // Selection lays a thin tint of the accent under a label in the full accent: 0.15 in the light
  // theme and 0.25 in the dark. Raising the tint brings the fill closer to the label's own colour
  // and lowers the contrast between them.
  t.segmentedButtonTheme.selectedBackgroundColor = scheme.primary.withOpacity(light ? 0.15 : 0.25);
  t.segmentedButtonTheme.selectedForegroundColor = scheme.primary;
  t.segmentedButtonTheme.foregroundColor = onSurfaceVariant;
  t.segmentedButtonTheme.selectedBorderColor = scheme.primary;
  t.segmentedButtonTheme.borderColor = scheme.outline.withOpacity(0.30);
  t.segmentedButtonTheme.disabledBackgroundColor = scheme.surfaceVariant.withOpacity(0.40);

  t.chipTheme.backgroundColor = scheme.surfaceVariant.withOpacity(0.60);
  t.chipTheme.disabledColor = scheme.surfaceVariant.withOpacity(0.30);
  // Follows the same pattern as the segmented buttons, a little stronger: 0.20 in the light theme
  // and 0.30 in the dark.
  t.chipTheme.selectedColor = scheme.primary.withOpacity(light ? 0.20 : 0.30);
  t.chipTheme.shadowColor = scheme.primary.withOpacity(0.10);
  t.chipTheme.elevation = light ? 1 : 0;
  t.chipTheme.padding = EdgeInsets::symmetric(16, 8);
  t.chipTheme.radius = 12;
  t.chipTheme.labelStyle = style(14, 500, scheme.onSurface);
  t.chipTheme.secondaryLabelStyle = style(14, 600, scheme.primary);

  t.iconTheme.size = 20;
  t.iconTheme.color = onSurfaceVariant;

  t.floatingActionButtonTheme.backgroundColor = scheme.primary;
  // Written out instead of read from onPrimary, so a later change to onPrimary must be repeated
  // here.
  t.floatingActionButtonTheme.foregroundColor = Color(0xFFFFFFFF);
  t.floatingActionButtonTheme.radius = 16;

  // A card of its own over the page, in either theme: its shadow lifts it over the tiles of the
  // light theme, its outline over the dark pages.
  t.snackBarTheme.backgroundColor = cardColor;
  // Ordinary icons take the accent and failure icons the scheme's error colour, which
  // brandScheme() leaves as generated: BA1A1A in the light theme, FFB4AB in the dark.
  t.snackBarTheme.contentColor = scheme.onSurface;
  t.snackBarTheme.iconColor = scheme.primary;
  t.snackBarTheme.failureIconColor = scheme.error;
  t.snackBarTheme.border = toolkit::BorderSide{scheme.outline, 1};
  t.snackBarTheme.elevation = 6;
  t.snackBarTheme.radius = 12;
  return t;
}

}  // namespace

namespace {
// Reads the brightness from the theme it is given, so the colours below fit whichever theme the
// caller is drawing with, not a global setting.
bool isLight(const ThemeData& theme) { return theme.brightness() == Brightness::light; }
}  // namespace

// These four are worked out on each call and are not stored in the theme. Each has a deeper shade
// for light pages and a brighter one for dark pages, as positiveText() does with 137333 and
// 34C759; a single shade would be hard to read on one of the two.
Color AppTheme::mutedText(const ThemeData& theme) { return isLight(theme) ? Color(0xFF666666) : Color(0xFF9E9E9E); }
Color AppTheme::positiveText(const ThemeData& theme) { return isLight(theme) ? Color(0xFF137333) : Color(0xFF34C759); }
Color AppTheme::cautionText(const ThemeData& theme) { return isLight(theme) ? Color(0xFF9A5800) : Color(0xFFFF9F0A); }
Color AppTheme::negativeText(const ThemeData& theme) { return isLight(theme) ? Color(0xFFC62828) : Color(0xFFFF6B60); }

const std::vector<std::string>& AppTheme::fontFamilyFallback() {
  // Built at the first call and kept for the rest of the run, so the returned reference stays
  // valid. The families are in order of preference and cover emoji and symbols that the main font
  // may lack.
  static const std::vector<std::string> fonts{"Segoe UI Emoji", "Segoe UI Symbol", "Apple Color Emoji",
                                              "Noto Color Emoji", "Noto Emoji"};
  return fonts;
}

const toolkit::ThemeData& AppTheme::lightTheme() {
  // Built once, at the first call, and shared by reference afterwards. Code that needs a variation
  // has to copy the theme, as this one is const.
  static const ThemeData theme = buildTheme(Brightness::light);
  return theme;
}

const toolkit::ThemeData& AppTheme::darkTheme() {
  // A static of its own, so asking for one theme does not build the other.
  static const ThemeData theme = buildTheme(Brightness::dark);
  return theme;
}

}  // namespace app
