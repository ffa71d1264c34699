#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/material/color_scheme.h"
#include "toolkit/rendering/text.h"
#include "toolkit/widgets/framework.h"

namespace toolkit {

struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
  static TextTheme standard(const ColorScheme& scheme, const std::string& fontFamily = {});
  bool operator==(const TextTheme&) const = default;
};

struct AppBarTheme {
  std::optional<Color> backgroundColor, foregroundColor;
  double elevation = 0;
  bool centerTitle = true;
  bool operator==(const AppBarTheme&) const = default;
};
struct CardTheme {
  std::optional<Color> color, shadowColor;
  double elevation = 1;
  double radius = 12;
  EdgeInsets margin = EdgeInsets::all(4);
  bool operator==(const CardTheme&) const = default;
};
struct ListTileTheme {
  double radius = 0;
  std::optional<Color> iconColor, textColor;
  std::optional<TextStyle> titleTextStyle, subtitleTextStyle;
  bool operator==(const ListTileTheme&) const = default;
};
struct DividerTheme {
  std::optional<Color> color;
  double space = 16, thickness = 1;
  bool operator==(const DividerTheme&) const = default;
};
struct InputDecorationTheme {
  bool filled = false;
  std::optional<Color> fillColor;
  EdgeInsets contentPadding = EdgeInsets::symmetric(12, 16);
  double radius = 4;
  std::optional<TextStyle> labelStyle, hintStyle;
  std::optional<BorderSide> enabledBorder, focusedBorder;
  bool operator==(const InputDecorationTheme&) const = default;
};
struct BottomSheetTheme {
  std::optional<Color> backgroundColor;
  double topRadius = 28;
  bool showDragHandle = false;
  Size dragHandleSize{32, 4};
  std::optional<Color> dragHandleColor;
  bool operator==(const BottomSheetTheme&) const = default;
};
struct SegmentedButtonTheme {
  std::optional<TextStyle> textStyle;
  EdgeInsets padding = EdgeInsets::symmetric(12, 8);
  double radius = 20, borderWidth = 1;
  // Unset: secondary container and on-secondary container for the selected segment, on surface
  // for the others, the outline around them all; a selected border is drawn around its segment.
  std::optional<Color> selectedBackgroundColor, selectedForegroundColor, foregroundColor, borderColor,
      selectedBorderColor, disabledBackgroundColor;
  bool operator==(const SegmentedButtonTheme&) const = default;
};
struct ChipTheme {
  std::optional<Color> backgroundColor, disabledColor, selectedColor, shadowColor;
  double elevation = 0, radius = 8;
  EdgeInsets padding = EdgeInsets::symmetric(8, 4);
  std::optional<TextStyle> labelStyle, secondaryLabelStyle;
  bool operator==(const ChipTheme&) const = default;
};
struct IconTheme {
  double size = 24;
  std::optional<Color> color;
  bool operator==(const IconTheme&) const = default;
};
struct FloatingActionButtonTheme {
  std::optional<Color> backgroundColor, foregroundColor;
  double radius = 16;
  bool operator==(const FloatingActionButtonTheme&) const = default;
};
// The one look of every message bar. Unset colours: the inverse surface, its text colour, the
// inverse primary for the mark (the error colour for a failure's).
struct SnackBarTheme {
  std::optional<Color> backgroundColor, contentColor, iconColor, failureIconColor;
  std::optional<BorderSide> border;
  double elevation = 0;  // the height of its shadow; 0: none
  double radius = 8;
  bool operator==(const SnackBarTheme&) const = default;
};

struct ThemeData {
  ColorScheme colorScheme;
  TextTheme textTheme;
  std::string fontFamily;
  std::vector<std::string> fontFamilyFallback;
  // The fixed-width face of monospace text (logs, addresses, keys).
  std::string monospaceFontFamily = "Consolas";
  Color scaffoldBackgroundColor;
  Color cardColor;
  AppBarTheme appBarTheme;
  CardTheme cardTheme;
  ListTileTheme listTileTheme;
  DividerTheme dividerTheme;
  InputDecorationTheme inputDecorationTheme;
  BottomSheetTheme bottomSheetTheme;
  SegmentedButtonTheme segmentedButtonTheme;
  ChipTheme chipTheme;
  IconTheme iconTheme;
  FloatingActionButtonTheme floatingActionButtonTheme;
  SnackBarTheme snackBarTheme;

  Brightness brightness() const { return colorScheme.brightness; }
  // Defaults from a scheme; callers override fields afterwards.
  static ThemeData from(const ColorScheme& scheme, const std::string& fontFamily = {});
  static ThemeData light() { return from(ColorScheme::fromSeed(Color(0xFF6750A4), Brightness::light)); }
  // Between two themes for animating a change: colours, sizes and spacing blend; the rest
  // switches half-way.
  static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);
  static ThemeData dark() { return from(ColorScheme::fromSeed(Color(0xFF6750A4), Brightness::dark)); }
  bool operator==(const ThemeData&) const = default;
};

enum class ThemeMode { system, light, dark };

// Which theme a mode shows for the platform's brightness.
inline const ThemeData& selectTheme(ThemeMode mode, Brightness platform, const ThemeData& light,
                                    const ThemeData& dark) {
  bool useDark = mode == ThemeMode::dark || (mode == ThemeMode::system && platform == Brightness::dark);
  return useDark ? dark : light;
}

// A Theme that animates to a new theme over `duration` instead of switching at once.
class AnimatedTheme : public StatefulWidget {
 public:
  AnimatedTheme(ThemeData data, Duration duration, WidgetRef child, Key key = {})
      : StatefulWidget(std::move(key)), data(std::move(data)), duration(duration), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  ThemeData data;
  Duration duration;
  WidgetRef child;
};

class Theme : public InheritedValue<ThemeData> {
 public:
  Theme(ThemeData data, WidgetRef child) : InheritedValue(std::move(data), std::move(child)) {}
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<InheritedValueElement<ThemeData>>();
  }
  // The nearest theme, or the default light one.
  static const ThemeData& of(BuildContext& context);
};

}  // namespace toolkit
