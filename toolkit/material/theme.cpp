/*
 * Makes a theme from a colour scheme, blends two themes, and animates the change from one to the
 * other. A family of mix() overloads does the blending: numbers and colours are interpolated, and
 * what has no middle value switches over at the halfway point. ThemeData::lerp applies them field
 * by field, and the animated theme's state calls it on every build with its controller's value.
 * The result is passed down in a Theme, which descendants read through Theme::of.
 */
#include "toolkit/material/theme.h"

#include "toolkit/widgets/animation.h"

namespace toolkit {

namespace {
TextStyle style(double size, int weight, Color color, const std::string& family, double height = 0) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  s.fontFamily = family;
  s.height = height;
  return s;
}
}  // namespace

// Display and headline styles take the colour meant for the background, the smaller ones that for
// surfaces, and bodySmall the quieter surface variant. The blend of two text themes further down
// lists the same fifteen styles.
TextTheme TextTheme::standard(const ColorScheme& c, const std::string& f) {
  TextTheme t;
  t.displayLarge = style(57, 400, c.onBackground, f);
  t.displayMedium = style(45, 400, c.onBackground, f);
  t.displaySmall = style(36, 400, c.onBackground, f);
  t.headlineLarge = style(32, 400, c.onBackground, f);
  t.headlineMedium = style(28, 400, c.onBackground, f);
  t.headlineSmall = style(24, 400, c.onBackground, f);
  t.titleLarge = style(22, 400, c.onSurface, f);
  t.titleMedium = style(16, 500, c.onSurface, f);
  t.titleSmall = style(14, 500, c.onSurface, f);
  t.bodyLarge = style(16, 400, c.onSurface, f);
  t.bodyMedium = style(14, 400, c.onSurface, f);
  t.bodySmall = style(12, 400, c.onSurfaceVariant, f);
  t.labelLarge = style(14, 500, c.onSurface, f);
  t.labelMedium = style(12, 500, c.onSurface, f);
  t.labelSmall = style(11, 500, c.onSurface, f);
  return t;
}

// Only the fields set here follow the scheme and the font; the others keep the defaults of
// ThemeData.
ThemeData ThemeData::from(const ColorScheme& scheme, const std::string& fontFamily) {
  ThemeData d;
  d.colorScheme = scheme;
  d.fontFamily = fontFamily;
  d.textTheme = TextTheme::standard(scheme, fontFamily);
  d.scaffoldBackgroundColor = scheme.background;
  d.cardColor = scheme.surface;
  return d;
}

namespace {

// For values that cannot be interpolated. At exactly 0.5 the second one is already taken.
template <class T>
T pick(const T& a, const T& b, double t) {
  return t < 0.5 ? a : b;
}
// One name for all types lets the long list in lerp read alike, and the overload follows from the
// field's type. A plain colour matches the Color version exactly and so does not go through the
// optional one.
double mix(double a, double b, double t) { return lerpDouble(a, b, t); }
Color mix(Color a, Color b, double t) { return Color::lerp(a, b, t); }
// A blend needs both ends. When one is missing there is no fade: going from none to a colour gives
// none below 0.5 and the full colour from there on.
std::optional<Color> mix(const std::optional<Color>& a, const std::optional<Color>& b, double t) {
  if (a && b) return Color::lerp(*a, *b, t);
  return pick(a, b, t);
}
EdgeInsets mix(const EdgeInsets& a, const EdgeInsets& b, double t) {
  return {mix(a.left, b.left, t), mix(a.top, b.top, t), mix(a.right, b.right, t), mix(a.bottom, b.bottom, t)};
}
// Weight, family and whatever else is not listed come from the nearer style. Going from size 16 to
// 20 at 0.25 gives size 17, still with the first style's weight.
TextStyle mix(const TextStyle& a, const TextStyle& b, double t) {
  TextStyle s = pick(a, b, t);
  s.color = mix(a.color, b.color, t);
  s.fontSize = mix(a.fontSize, b.fontSize, t);
  s.height = mix(a.height, b.height, t);
  s.letterSpacing = mix(a.letterSpacing, b.letterSpacing, t);
  return s;
}
std::optional<TextStyle> mix(const std::optional<TextStyle>& a, const std::optional<TextStyle>& b, double t) {
  if (a && b) return mix(*a, *b, t);
  return pick(a, b, t);
}
std::optional<BorderSide> mix(const std::optional<BorderSide>& a, const std::optional<BorderSide>& b, double t) {
  // Two present borders blend in both parts, so widths 1 and 2 give 1.5 halfway.
  if (a && b) return BorderSide{mix(a->color, b->color, t), mix(a->width, b->width, t)};
  return pick(a, b, t);
}

ColorScheme mix(const ColorScheme& a, const ColorScheme& b, double t) {
  // Starting from the nearer scheme fills any member that the table below does not name.
  ColorScheme c = pick(a, b, t);
  // Pointers to members let one loop blend every listed role. A colour added to ColorScheme
  // belongs in this table as well; left out, it would jump at the halfway point instead of fading.
  Color ColorScheme::*const roles[] = {
      &ColorScheme::primary,          &ColorScheme::onPrimary,          &ColorScheme::primaryContainer,
      &ColorScheme::onPrimaryContainer, &ColorScheme::secondary,        &ColorScheme::onSecondary,
      &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary,
      &ColorScheme::onTertiary,       &ColorScheme::tertiaryContainer,  &ColorScheme::onTertiaryContainer,
      &ColorScheme::error,            &ColorScheme::onError,            &ColorScheme::errorContainer,
      &ColorScheme::onErrorContainer, &ColorScheme::background,         &ColorScheme::onBackground,
      &ColorScheme::surface,          &ColorScheme::onSurface,          &ColorScheme::surfaceVariant,
      &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceTint,        &ColorScheme::outline,
      &ColorScheme::outlineVariant,   &ColorScheme::shadow,             &ColorScheme::scrim,
      &ColorScheme::inverseSurface,   &ColorScheme::onInverseSurface,   &ColorScheme::inversePrimary};
  for (auto role : roles) c.*role = mix(a.*role, b.*role, t);
  return c;
}

TextTheme mix(const TextTheme& a, const TextTheme& b, double t) {
  // Unlike the colour scheme, this starts from a default TextTheme and not from the nearer one. A
  // style absent from the table would therefore lose its value during a blend, not merely switch
  // late.
  TextTheme m;
  TextStyle TextTheme::*const styles[] = {
      &TextTheme::displayLarge,  &TextTheme::displayMedium,  &TextTheme::displaySmall, &TextTheme::headlineLarge,
      &TextTheme::headlineMedium, &TextTheme::headlineSmall, &TextTheme::titleLarge,   &TextTheme::titleMedium,
      &TextTheme::titleSmall,    &TextTheme::bodyLarge,      &TextTheme::bodyMedium,   &TextTheme::bodySmall,
      &TextTheme::labelLarge,    &TextTheme::labelMedium,    &TextTheme::labelSmall};
  for (auto style : styles) m.*style = mix(a.*style, b.*style, t);
  return m;
}

}  // namespace

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
  // At or beyond either end the theme itself is returned, so a finished change gives exactly the
  // target, with no rounding and with its unblended fields too. It also makes values outside 0 to
  // 1 harmless.
  if (t <= 0) return a;
  if (t >= 1) return b;
  // Everything not blended below comes from this copy and switches at the halfway point. A new
  // theme field works without a line here, but then it does not fade.
  ThemeData d = pick(a, b, t);
  d.colorScheme = mix(a.colorScheme, b.colorScheme, t);
  d.textTheme = mix(a.textTheme, b.textTheme, t);
  d.scaffoldBackgroundColor = mix(a.scaffoldBackgroundColor, b.scaffoldBackgroundColor, t);
  d.cardColor = mix(a.cardColor, b.cardColor, t);

  d.appBarTheme.backgroundColor = mix(a.appBarTheme.backgroundColor, b.appBarTheme.backgroundColor, t);
  d.appBarTheme.foregroundColor = mix(a.appBarTheme.foregroundColor, b.appBarTheme.foregroundColor, t);
  d.appBarTheme.elevation = mix(a.appBarTheme.elevation, b.appBarTheme.elevation, t);

  d.snackBarTheme.backgroundColor = mix(a.snackBarTheme.backgroundColor, b.snackBarTheme.backgroundColor, t);
  d.snackBarTheme.contentColor = mix(a.snackBarTheme.contentColor, b.snackBarTheme.contentColor, t);
  d.snackBarTheme.iconColor = mix(a.snackBarTheme.iconColor, b.snackBarTheme.iconColor, t);
  d.snackBarTheme.failureIconColor = mix(a.snackBarTheme.failureIconColor, b.snackBarTheme.failureIconColor, t);
  d.snackBarTheme.border = mix(a.snackBarTheme.border, b.snackBarTheme.border, t);

  d.cardTheme.color = mix(a.cardTheme.color, b.cardTheme.color, t);
  d.cardTheme.shadowColor = mix(a.cardTheme.shadowColor, b.cardTheme.shadowColor, t);
  d.cardTheme.elevation = mix(a.cardTheme.elevation, b.cardTheme.elevation, t);
  d.cardTheme.radius = mix(a.cardTheme.radius, b.cardTheme.radius, t);
  d.cardTheme.margin = mix(a.cardTheme.margin, b.cardTheme.margin, t);

  d.listTileTheme.radius = mix(a.listTileTheme.radius, b.listTileTheme.radius, t);
  d.listTileTheme.iconColor = mix(a.listTileTheme.iconColor, b.listTileTheme.iconColor, t);
  d.listTileTheme.textColor = mix(a.listTileTheme.textColor, b.listTileTheme.textColor, t);
  d.listTileTheme.titleTextStyle = mix(a.listTileTheme.titleTextStyle, b.listTileTheme.titleTextStyle, t);
  d.listTileTheme.subtitleTextStyle = mix(a.listTileTheme.subtitleTextStyle, b.listTileTheme.subtitleTextStyle, t);

  d.dividerTheme.color = mix(a.dividerTheme.color, b.dividerTheme.color, t);
  d.dividerTheme.space = mix(a.dividerTheme.space, b.dividerTheme.space, t);
  d.dividerTheme.thickness = mix(a.dividerTheme.thickness, b.dividerTheme.thickness, t);

  // The filled flag is not in this list, so the fill comes or goes halfway, while its colour
  // blends all along.
  const InputDecorationTheme &ia = a.inputDecorationTheme, &ib = b.inputDecorationTheme;
  d.inputDecorationTheme.fillColor = mix(ia.fillColor, ib.fillColor, t);
  d.inputDecorationTheme.contentPadding = mix(ia.contentPadding, ib.contentPadding, t);
  d.inputDecorationTheme.radius = mix(ia.radius, ib.radius, t);
  d.inputDecorationTheme.labelStyle = mix(ia.labelStyle, ib.labelStyle, t);
  d.inputDecorationTheme.hintStyle = mix(ia.hintStyle, ib.hintStyle, t);
  // A border that only one of the themes sets appears or vanishes at the halfway point; it does
  // not grow from zero width.
  d.inputDecorationTheme.enabledBorder = mix(ia.enabledBorder, ib.enabledBorder, t);
  d.inputDecorationTheme.focusedBorder = mix(ia.focusedBorder, ib.focusedBorder, t);

  d.bottomSheetTheme.backgroundColor = mix(a.bottomSheetTheme.backgroundColor, b.bottomSheetTheme.backgroundColor, t);
  d.bottomSheetTheme.topRadius = mix(a.bottomSheetTheme.topRadius, b.bottomSheetTheme.topRadius, t);
  d.bottomSheetTheme.dragHandleColor = mix(a.bottomSheetTheme.dragHandleColor, b.bottomSheetTheme.dragHandleColor, t);

  d.segmentedButtonTheme.textStyle = mix(a.segmentedButtonTheme.textStyle, b.segmentedButtonTheme.textStyle, t);
  d.segmentedButtonTheme.padding = mix(a.segmentedButtonTheme.padding, b.segmentedButtonTheme.padding, t);
  d.segmentedButtonTheme.radius = mix(a.segmentedButtonTheme.radius, b.segmentedButtonTheme.radius, t);
  d.segmentedButtonTheme.borderWidth = mix(a.segmentedButtonTheme.borderWidth, b.segmentedButtonTheme.borderWidth, t);

  const ChipTheme &ca = a.chipTheme, &cb = b.chipTheme;
  d.chipTheme.backgroundColor = mix(ca.backgroundColor, cb.backgroundColor, t);
  d.chipTheme.disabledColor = mix(ca.disabledColor, cb.disabledColor, t);
  d.chipTheme.selectedColor = mix(ca.selectedColor, cb.selectedColor, t);
  d.chipTheme.shadowColor = mix(ca.shadowColor, cb.shadowColor, t);
  d.chipTheme.elevation = mix(ca.elevation, cb.elevation, t);
  d.chipTheme.radius = mix(ca.radius, cb.radius, t);
  d.chipTheme.padding = mix(ca.padding, cb.padding, t);
  d.chipTheme.labelStyle = mix(ca.labelStyle, cb.labelStyle, t);
  d.chipTheme.secondaryLabelStyle = mix(ca.secondaryLabelStyle, cb.secondaryLabelStyle, t);

  d.iconTheme.size = mix(a.iconTheme.size, b.iconTheme.size, t);
  d.iconTheme.color = mix(a.iconTheme.color, b.iconTheme.color, t);
  d.floatingActionButtonTheme.backgroundColor =
      mix(a.floatingActionButtonTheme.backgroundColor, b.floatingActionButtonTheme.backgroundColor, t);
  d.floatingActionButtonTheme.foregroundColor =
      mix(a.floatingActionButtonTheme.foregroundColor, b.floatingActionButtonTheme.foregroundColor, t);
  d.floatingActionButtonTheme.radius = mix(a.floatingActionButtonTheme.radius, b.floatingActionButtonTheme.radius, t);
  return d;
}

namespace {

// Keeps the two ends of a change and a controller that runs between them. The shown theme is not
// stored but worked out from these three at each build.
class AnimatedThemeState : public State<AnimatedTheme> {
 public:
  void initState() override {
    from_ = to_ = widget().data;
    // Starting at 1.0 means finished: the first build shows the given theme at once, without an
    // animation.
    controller_ = std::make_unique<AnimationController>(widget().duration, 1.0);
    controller_->addListener([this] { setState(); });
  }
  void didUpdateWidget(const AnimatedTheme&) override {
    // Updated before the comparison, so a new duration counts for the next change even when the
    // theme stays the same.
    controller_->duration = widget().duration;
    // A rebuild with an equal theme must not restart a change that is still running.
    if (widget().data == to_) return;
    // Has to be read before to_ is replaced, as current() blends towards it. A change interrupted
    // at 0.4 then starts from that 40 percent mix, which is what the screen shows, and does not
    // jump.
    from_ = current();
    to_ = widget().data;
    // With no time to animate, both ends become the new theme. Whatever value the controller
    // stands at, the blend then shows that theme.
    if (widget().duration.count() <= 0) {
      from_ = to_;
      return;
    }
    // Running from 0.0 makes the next build begin at from_. Left at its old 1.0, the controller
    // would show the new theme straight away.
    unawaited(controller_->forward(0.0));
  }
  void dispose() override { controller_->dispose(); }
  WidgetRef build(BuildContext&) override { return Theme(current(), widget().child); }

 private:
  // Blends the whole theme anew on each call, so the cost falls on every frame of a running
  // change.
  ThemeData current() const { return ThemeData::lerp(from_, to_, controller_->value()); }
  ThemeData from_, to_;
  std::unique_ptr<AnimationController> controller_;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedTheme::createState() const { return std::make_unique<AnimatedThemeState>(); }

const ThemeData& Theme::of(BuildContext& context) {
  // Built once, on first use, and kept until the program ends, so the returned reference stays
  // valid where there is no Theme above.
  static const ThemeData fallback = ThemeData::light();
  const ThemeData* d = InheritedValue<ThemeData>::maybeOf(context);
  return d ? *d : fallback;
}

}  // namespace toolkit
