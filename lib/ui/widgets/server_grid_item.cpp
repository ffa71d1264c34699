/*
 * Draws one server as a card and turns its gestures into calls on the shared XrayProvider.
 * Selection, favourite and latency are read from the provider on each build, which watches it; the
 * state itself holds just the flag of a running latency test. A tap goes through onTap, which
 * selects and may switch the connection, while the speed button goes through testLatency, which
 * refuses while connected. Both are started from callbacks that build creates.
 */
#include "lib/ui/widgets/server_grid_item.h"

#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/ui/presentation/emoji.h"
#include "lib/ui/presentation/protocol_visuals.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/auto_marquee.h"
#include "lib/ui/widgets/emoji_text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/colors.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/gesture_detector.h"

namespace app {

using namespace toolkit;

namespace {

constexpr double kRadius = 16;
constexpr double kElevation = 1.5;
constexpr double kSmallButton = 32;
constexpr Duration kHintDuration{3000};

// A 32 x 32 button holding one glyph (or any child), with a tooltip; disabled without onTap.
WidgetRef smallButton(WidgetRef glyph, const std::string& tooltip, std::function<void()> onTap, Key key = {}) {
  WidgetRef button = tappable(std::move(onTap), SizedBox({kSmallButton, kSmallButton, Center(std::move(glyph)), key}),
                              {.label = tooltip});
  return Tooltip(tooltip, button);
}

}  // namespace

std::string latencyText(const AppLocalizations& l10n, std::optional<int> latency) {
  return latency ? localMilliseconds(l10n, *latency) : "\u2014";
}

// The limits belong to the slower band: 99 is positive, 100 and 299 are cautionary, 300 is
// negative.
Color latencyColor(int latency, const ThemeData& theme) {
  if (latency < 100) return AppTheme::positiveText(theme);
  if (latency < 300) return AppTheme::cautionText(theme);
  return AppTheme::negativeText(theme);
}

// The base class is initialised before the members, so the id is read for the key before `config`
// is moved from. The configuration must not be null.
ServerGridItem::ServerGridItem(ProtocolConfigPtr config, ServerGridItemOptions options)
    : StatefulWidget(Key("server-" + config->id())), config(std::move(config)), options(std::move(options)) {}

std::unique_ptr<StateBase> ServerGridItem::createState() const { return std::make_unique<ServerGridItemState>(); }

// Selecting always happens; switching needs a live connection to a different server. When
// connected with no active configuration known, the tap switches as well.
void ServerGridItemState::onTap(XrayProvider& provider) {
  const ProtocolConfigPtr config = widget().config;
  provider.setSelectedConfig(config);
  if (provider.connectionInfo().status != ConnectionStatus::connected) return;
  const ProtocolConfigPtr active = provider.activeConfig();
  if (active && active->id() == config->id()) return;
  const AppLocalizations& l10n = AppLocalizations::of(context());
  unawaited(provider.switchServer(config, l10n.tr("notification.connected", {{"server", config->remark()}}),
                                  l10n.tr("notification.stop"), config->remark()));
}

// Started without being awaited, so the `testing_` flag is what keeps a second test from starting.
// The result is not returned here: build reads it from the provider's latency cache.
Future<void> ServerGridItemState::testLatency(XrayProvider& provider) {
  if (!mounted() || testing_) co_return;
  if (provider.connectionInfo().status == ConnectionStatus::connected) {
    if (ScaffoldMessengerState* messages = ScaffoldMessenger::maybeOf(context())) {
      messages->clearAndShowSnackBar({.content = Text(kPingWhileConnectedHint), .duration = kHintDuration});
    }
    co_return;
  }
  setState([this] { testing_ = true; });
  // The exception is held until the flag has been cleared, so the button comes back after a failed
  // test too, and is then passed on to whoever holds the future.
  std::exception_ptr failure;
  try {
    co_await whileMounted(provider.testServerDelay(widget().config));
  } catch (...) {
    failure = std::current_exception();
  }
  setState([this] { testing_ = false; });
  if (failure) std::rethrow_exception(failure);
}

WidgetRef ServerGridItemState::build(BuildContext& context) {
  XrayProvider& xray = context.watch<XrayProvider>();
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ProtocolConfigPtr& config = widget().config;
  const ServerGridItemOptions& options = widget().options;

  const std::optional<int> latency = xray.getCachedLatency(config->id());
  // Compared by id, so another object describing the same server still counts as selected.
  const bool selected = xray.selectedConfig() && xray.selectedConfig()->id() == config->id();
  const std::optional<std::string>& subscriptionId = xray.activeSubscriptionId();
  // Favourites are looked up by subscription id and remark, not by the configuration's id; the
  // star button below has to toggle with the same pair.
  const bool favourite = subscriptionId && xray.isFavoriteServer(*subscriptionId, config->remark());
  const std::optional<std::string> emoji = firstEmoji(config->remark());
  // The emoji is drawn large as the card's mark, so it is taken out of the name to avoid showing
  // it twice.
  const std::string shownName = stripEmoji(config->remark(), emoji);
  const Color protocolColor = ProtocolVisuals::color(config->protocol());

  // Two layers: a 4% white tint over the surface, then for the selected server 18% of the primary
  // colour over that result. A surface channel of 20 becomes about 0.04 * 255 + 0.96 * 20 = 29
  // before the selection tint.
  Color cardColor = alphaBlend(Colors::white.withOpacity(0.04), scheme.surface);
  if (selected) cardColor = alphaBlend(scheme.primary.withOpacity(0.18), cardColor);

  XrayProvider* provider = &xray;
  // A copy for the callbacks: `config` is a reference into the current widget, which a rebuild may
  // replace before a callback fires.
  const ProtocolConfigPtr shown = config;
  // Stays empty when no handler was given, which disables the details button and leaves the long
  // press without an action.
  std::function<void()> openDetails;
  if (options.onOpenDetails) {
    auto open = options.onOpenDetails;
    openDetails = [this, open, shown] { open(this->context(), shown); };
  }

  Widgets top{smallButton(Icon(Icons::code, 18, scheme.onSurfaceVariant), l10n.tr("configDetails.title"), openDetails),
              Spacer()};
  // Without an active subscription there is no id to file a favourite under, so the star is left
  // out.
  if (subscriptionId) {
    const std::string id = *subscriptionId;
    const std::string remark = config->remark();
    top.push_back(smallButton(
        favourite ? Icon(Icons::star, 20, scheme.tertiary) : Icon(Icons::starBorder, 20, scheme.onSurfaceVariant),
        l10n.tr(favourite ? "general.active" : "general.inactive"),
        [provider, id, remark] { unawaited(provider->toggleFavoriteServer(id, remark)); },
        Key("favorite-" + config->id())));
  }

  WidgetRef mark;
  if (emoji) {
    TextStyle emojiStyle = theme.textTheme.bodyMedium;
    emojiStyle.fontSize = 32;
    emojiStyle.height = 1.25;
    emojiStyle.color = protocolColor;
    mark = EmojiText(*emoji, emojiStyle, {.serviceBase = options.emojiServiceBase});
  } else {
    mark = Icon(ProtocolVisuals::icon(config->protocol()), 32, protocolColor);
  }

  TextStyle nameStyle = theme.textTheme.labelLarge;
  nameStyle.color = scheme.onSurface;
  nameStyle.fontWeight = 800;

  TextStyle latencyStyle = theme.textTheme.labelSmall;
  latencyStyle.fontWeight = 800;
  latencyStyle.color = latency ? latencyColor(*latency, theme) : scheme.onSurfaceVariant;

  // The spinner has the icon's size of 18, so the button's content keeps its place when a test
  // starts or ends.
  WidgetRef testGlyph = testing_ ? WidgetRef(SizedBox({18.0, 18.0,
                                                       CircularProgressIndicator({.strokeWidth = 2,
                                                                                  .color = scheme.primary})}))
                                 : WidgetRef(Icon(Icons::speed, 18, scheme.onSurfaceVariant));
  std::function<void()> test;
  // Empty during a test, which disables the button; testLatency checks the flag again for a tap
  // that was already on its way.
  if (!testing_) test = [this, provider] { unawaited(testLatency(*provider)); };

  Widgets bottom;
  // The badge follows the configuration's own connected state, independent of the selection tint.
  if (config->isConnected()) bottom.push_back(Icon(Icons::verified, 16, scheme.tertiary));
  bottom.push_back(Spacer());
  bottom.push_back(smallButton(testGlyph, l10n.tr("general.refresh"), test, Key("latency-test-" + config->id())));
  bottom.push_back(Text(latencyText(l10n, latency), {.style = latencyStyle, .maxLines = 1, .softWrap = false,
                                               .key = Key("latency-" + config->id())}));

  // The mark is scaled down to fit a fixed 52 x 46 box, so an emoji and an icon take the same room
  // and names line up across cards. The spacer pushes the latency row to the bottom edge.
  WidgetRef content = Padding(
      EdgeInsets::all(8),
      Column({Row(top),
              SizedBox::height(4),
              SizedBox({52.0, 46.0, FittedBox(mark, BoxFit::scaleDown)}),
              SizedBox::height(4),
              AutoMarquee(shownName, nameStyle),
              Spacer(),
              Row(bottom, {.spacing = 2})}));

  // The shadow is derived from the elevation: 1.5 gives an offset of 0.75 downwards and a blur
  // radius of 3.
  BoxDecoration decoration{.color = cardColor,
                           .borderRadius = BorderRadius::circular(kRadius),
                           .boxShadow = {BoxShadow{.color = scheme.shadow.withOpacity(0.2),
                                                   .offset = {0, kElevation / 2},
                                                   .blurRadius = kElevation * 2}}};
  // Shared by the focus wrapper and the gesture detector, so both ways of activating the card do
  // the same.
  auto tap = [this, provider] { onTap(*provider); };
  // The label is the full remark, emoji included, unlike the visible name.
  return Semantics(
      {.label = config->remark(),
       .selected = selected,
       .button = true,
       .child = focusable(tap,
                          GestureDetector({.onTap = tap,
                                           .onLongPress = openDetails,
                                           .behavior = HitTestBehavior::opaque,
                                           .child = Container({.decoration = decoration, .clip = true, .child = content})}),
                          {.radius = kRadius}, selected)});
}

}  // namespace app
