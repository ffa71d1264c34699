/*
 * Draws the home tab's connect controls and works out what the connect button says and allows.
 * connectButtonState turns three facts into an enabled flag, an inactive flag and a label key, and
 * the orb then draws from the flags its widget was given. An animation runs only while connecting
 * and, through pulse(), drives the glow's strength and reach. The orb leaves a press to its
 * callback, the smart-connect row reads and writes the provider itself, and the server card draws
 * just what it was handed.
 */
#include "lib/ui/screens/home_connect_button.h"

#include <cmath>

#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/emoji_text.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/theme.h"
#include "toolkit/material/toggles.h"
#include "toolkit/widgets/backdrop.h"
#include "toolkit/widgets/gesture_detector.h"

namespace app {

using namespace toolkit;

namespace {

// The square that takes taps. With an orb of 144 centred in it, (168 - 144) / 2 = 12 remain on
// each side for the progress ring.
constexpr double kOrbBox = 168;
constexpr double kOrb = 144;
// Also enters the focus ring's outset: 4 + 2 - 12 = -6, which places that ring 6 inside the edge
// of the tappable square.
constexpr double kRingStroke = 4;
constexpr double kShield = 76;
// The focus ring goes round the orb itself, just outside the progress ring.
constexpr double kFocusRingOutset = kRingStroke + 2 - (kOrbBox - kOrb) / 2;

constexpr double kGlowReach = 84;  // how far beyond the orb's edge the glow fades out
// The fade is sampled at even distances; at a pulse of 1 the samples are 84 / 24 = 3.5 apart.
constexpr int kGlowStops = 24;

Color mutedColor(const ThemeData& theme) { return theme.colorScheme.onSurfaceVariant.withOpacity(0.35); }

// A soft halo around the orb, centred in `box`: `strength` at the orb's edge, fading as a
// Gaussian to nothing `reach` beyond it; one radial gradient, so it has no steps.
void paintOrbGlow(Canvas& canvas, Size box, Color glow, double strength, double reach) {
  // The fade starts at the orb's radius, 72, and ends at `outer`, which is 156 for a reach of 84.
  const double inner = kOrb / 2;
  const double outer = inner + reach;
  RadialGradient halo{.radius = 0.5};
  // This stop at the centre has the same strength as the one at the orb's edge, so the colour is
  // flat beneath the orb and fades only outside it.
  halo.colors.push_back(glow.withOpacity(strength));
  halo.stops.push_back(0);
  for (int i = 0; i <= kGlowStops; ++i) {
    const double d = reach * i / kGlowStops;
    // A third of the reach puts the end of the fade at three sigma, where the curve has dropped to
    // exp(-4.5), about 0.011.
    const double sigma = reach / 3;
    // The last sample is set to exactly 0, since the remaining 0.011 would leave a faint rim where
    // the circle ends.
    const double fall = i == kGlowStops ? 0 : std::exp(-0.5 * (d / sigma) * (d / sigma));
    halo.colors.push_back(glow.withOpacity(strength * fall));
    // Gradient stops are fractions of the outer radius: for a reach of 84 they run from 72 / 156,
    // about 0.46, to 1.
    halo.stops.push_back((inner + d) / outer);
  }
  canvas.drawCircle({box.width / 2, box.height / 2}, outer, Paint{.color = glow, .radialGradient = halo});
}

}  // namespace

// Any one of the three flags enables the button, and `inactive` is the exact opposite. While
// connecting it stays enabled so that a press can stop the attempt, and a live connection can be
// ended even when no candidate is left.
ConnectButtonState connectButtonState(bool candidate, bool connected, bool connecting) {
  ConnectButtonState state;
  state.enabled = connected || connecting || candidate;
  state.inactive = !connected && !connecting && !candidate;
  // The order settles overlaps: `connected` wins over `connecting`, and both win over the
  // candidate's label.
  state.labelKey = connected    ? "home.button.disconnect"
                   : connecting ? "home.button.connecting"
                   : state.inactive ? "general.inactive"
                                    : "home.button.connect";
  return state;
}

std::unique_ptr<StateBase> ConnectOrbButton::createState() const { return std::make_unique<ConnectOrbButtonState>(); }

// The listener rebuilds the button at each step of the animation, because build reads the ring's
// value through pulse().
void ConnectOrbButtonState::initState() {
  ring_ = std::make_unique<AnimationController>(kRingPeriod);
  ringListener_ = ring_->addListener([this] {
    if (mounted()) setState();
  });
  // A button created in the middle of a connect must start its pulse here: didUpdateWidget handles
  // later changes of the widget, not the first one.
  if (widget().connecting) ring_->repeat(/*reverse=*/true);
}

// Acts only when `connecting` has changed. The parent makes a new widget at each of its builds,
// and starting the animation every time would make the pulse jump.
void ConnectOrbButtonState::didUpdateWidget(const ConnectOrbButton& oldWidget) {
  if (oldWidget.connecting == widget().connecting) return;
  if (widget().connecting) {
    ring_->repeat(/*reverse=*/true);
  } else {
    ring_->stop();
    // Back to the start, so the next connect begins its pulse from the low end.
    ring_->setValue(0);
  }
}

// The listener captures `this`, so it is taken off before the controller is shut down.
void ConnectOrbButtonState::dispose() {
  ring_->removeListener(ringListener_);
  ring_->dispose();
}

// Maps the ring's value from 0..1 to 0.7..1.3, so a value of 0.5 gives the resting size. When not
// connecting the ring's value is ignored.
double ConnectOrbButtonState::pulse() const { return widget().connecting ? 0.7 + 0.6 * ring_->value() : 1.0; }

WidgetRef ConnectOrbButtonState::build(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const ConnectOrbButton& w = widget();
  // `connected` is tested first here too, in step with the label's order.
  const Color status = w.connected ? kConnectedColor : w.connecting ? kConnectingColor : kDisconnectedColor;
  const Color glow = w.inactive ? mutedColor(theme) : status;
  const double a = pulse();

  BoxDecoration orb{.shape = BoxShape::circle};
  if (w.inactive) {
    // The muted colour is translucent; blending it over a surface colour gives the orb a solid
    // fill, so the glow painted beneath does not show through.
    orb.color = alphaBlend(mutedColor(theme), theme.colorScheme.surfaceVariant);
  } else if (w.connected) {
    // Greens only: blended with the brand pink, green turns grey.
    orb.gradient = LinearGradient{.begin = Alignment::topLeft(),
                                  .end = Alignment::bottomRight(),
                                  .colors = {Color::lerp(status, Colors::white, 0.22), Color::lerp(status, Colors::black, 0.12)}};
  } else {
    // Covers both connecting and ready to connect. The gradient runs from 35% to 75% of the way
    // from the brand colour to the status colour, so the two states differ by their status colour
    // alone.
    const Color primary = theme.colorScheme.primary;
    orb.gradient = LinearGradient{.begin = Alignment::topLeft(),
                                  .end = Alignment::bottomRight(),
                                  .colors = {Color::lerp(primary, status, 0.35), Color::lerp(primary, status, 0.75)}};
  }
  // While connecting, the pulse moves the strength between 0.315 and 0.585 and the reach between
  // 58.8 and 109.2.
  const double strength = (w.inactive ? 0.12 : 0.45) * a;
  const double reach = kGlowReach * a;

  // The glow is painted beneath the home's cards by the backdrop around them.
  Widgets layers{BackdropSource([glow, strength, reach](Canvas& canvas, Size box) {
                                  // The painter is handed on and can run after this build has
                                  // returned, so it captures plain copies of the three values.
                                  paintOrbGlow(canvas, box, glow, strength, reach);
                                },
                                Center(SizedBox({kOrb, kOrb,
                                                 DecoratedBox(orb, Center(ImageAsset(w.connected ? kShieldOkImage : kShieldBadImage,
                                                                                     {.width = kShield, .height = kShield,
                                                                                      .cacheHeight = int(kShield * 2)}))),
                                                 Key("connect-orb")})),
                                Key("connect-glow"))};
  if (w.connecting) {
    // 144 + 8 + 4 = 156, which is 6 beyond the orb on each side: room for the stroke of 4 and a
    // gap of 2.
    const double ring = kOrb + 2 * kRingStroke + 4;
    layers.push_back(Center(SizedBox({ring, ring,
                                      CircularProgressIndicator({.strokeWidth = kRingStroke, .color = status}),
                                      Key("connect-ring")})));
  }

  // Stays empty for a disabled button; the tappable is told to swallow such taps, so they do not
  // reach what lies behind.
  std::function<void()> press;
  if (w.enabled) press = w.onPressed;
  TextStyle labelStyle = theme.textTheme.titleMedium;
  labelStyle.fontWeight = 700;
  labelStyle.color = w.inactive ? AppTheme::mutedText(theme) : theme.colorScheme.onSurface;

  // A layer of its own: the ring's steps paint the button again, not the tab around it.
  return RepaintBoundary(Column(
      {tappable(press, SizedBox({kOrbBox, kOrbBox, Stack(layers, {.fit = StackFit::expand})}), {.label = w.label},
                DisabledTaps::swallow, {.outset = kFocusRingOutset}),
       SizedBox::height(10),
       Text(w.label, {.style = labelStyle, .maxLines = 1, .overflow = TextOverflow::ellipsis,
                      .textAlign = TextAlign::center, .softWrap = false, .key = Key("connect-label")})},
      {.mainAxisSize = MainAxisSize::min}), Key("connect-layer"));
}

// Watches the provider, so the switch shows the provider's value after a change made elsewhere and
// keeps no copy of its own.
WidgetRef SmartConnectRow::build(BuildContext& context) const {
  XrayProvider& xray = context.watch<XrayProvider>();
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  XrayProvider* provider = &xray;

  TextStyle title = theme.textTheme.titleSmall;
  title.fontWeight = 700;
  title.color = theme.colorScheme.onSurface;
  TextStyle caption = theme.textTheme.bodySmall;

  // The dialog is built later than this row, so its texts are copied into the callbacks instead of
  // being looked up through this build's references.
  const std::string heading = l10n.tr("home.smartConnect.label");
  const std::string body = l10n.tr("home.smartConnect.info");
  const std::string ok = l10n.tr("general.ok");
  auto showInfo = [&context, heading, body, ok] {
    unawaited(showDialog(context, [heading, body, ok](BuildContext& dialog) -> WidgetRef {
      return AlertDialog({.title = Text(heading),
                          .content = Text(body),
                          .actions = {TextButton({.onPressed = [&dialog] { Navigator::of(dialog).pop(); },
                                                  .child = Text(ok)})}});
    }));
  };

  return Container(
      {.padding = EdgeInsets::symmetric(14, 10),
       .decoration = BoxDecoration{.color = theme.colorScheme.surface,
                                   .border = BorderSide{theme.colorScheme.outline, 1},
                                   .borderRadius = BorderRadius::circular(16)},
       .child = Row({Expanded(Column({Text(l10n.tr("home.smartConnect.label"), {.style = title, .maxLines = 1,
                                                                                 .overflow = TextOverflow::ellipsis}),
                                      Text(l10n.tr("home.smartConnect.caption"),
                                           {.style = caption, .maxLines = 2, .overflow = TextOverflow::ellipsis})},
                                     {.crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 2})),
                     IconButton({.icon = Icons::info,
                                 .onPressed = showInfo,
                                 .tooltip = l10n.tr("home.smartConnect.label"),
                                 .size = 20}),
                     Switch({.value = xray.smartConnectEnabled(),
                             .onChanged = [provider](bool on) { unawaited(provider->setSmartConnectEnabled(on)); },
                             .key = Key("smart-connect-switch")})},
                    {.spacing = 4})});
}

WidgetRef ConnectedServerCard::build(BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // A missing server and a remark of nothing but blanks both end as an empty string, and so both
  // show the fallback name below.
  const std::string remark = server ? trimUnicode(server->remark()) : std::string();
  const std::string name = remark.empty() ? l10n.tr("connection.connectedFallback") : remark;

  TextStyle heading = theme.textTheme.labelLarge;
  heading.color = AppTheme::positiveText(theme);
  heading.fontWeight = 700;
  TextStyle nameStyle = theme.textTheme.titleMedium;
  nameStyle.fontWeight = 700;
  nameStyle.color = theme.colorScheme.onSurface;

  return Container(
      {.padding = EdgeInsets::symmetric(16, 12),
       // Opaque, so the connect button's glow stays beneath it.
       .decoration = BoxDecoration{.color = alphaBlend(kConnectedColor.withOpacity(0.10), theme.colorScheme.surface),
                                   .border = BorderSide{kConnectedColor.withOpacity(0.35), 1},
                                   .borderRadius = BorderRadius::circular(16)},
       .child = Column({Row({Icon(Icons::verified, 20, AppTheme::positiveText(theme)),
                             Text(l10n.tr("connection.connected"), {.style = heading, .maxLines = 1})},
                            {.mainAxisAlignment = MainAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 8}),
                        EmojiText(name, nameStyle,
                                  {.overflow = TextOverflow::ellipsis, .serviceBase = emojiServiceBase})},
                       {.mainAxisSize = MainAxisSize::min, .spacing = 4})});
}

}  // namespace app
