/*
 * Builds the page for one server configuration, which the widget hands in and the state reads
 * again at each build. A header, a card of labelled rows, the share link and the JSON text stand
 * in one scrolling column, while the free functions at the end supply the protocol's look, the
 * shortened id and the JSON layout. The state caches nothing, so the copy button has the link made
 * again when it is pressed. The configuration pointer is dereferenced without a check and must not
 * be null.
 */
#include "lib/ui/screens/config_details_screen.h"

#include "base/unicode_text.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/utils/utf8.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using namespace toolkit;

// The colours of trojan and shadowsocks; the other looks take theirs from the toolkit's Colors.
constexpr Color kPurple{0xFF9C27B0};
constexpr Color kTeal{0xFF009688};
// The labels share one width, so the values beside them start at the same left edge.
constexpr double kLabelWidth = 110;

// Gives one element per code point, so that a caller can count and cut characters without
// splitting one: "aé" is three bytes but two elements. The index moves by the length the decoder
// reports, so the loop ends only because that length is above zero.
std::u32string codePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto [c, length] = decodeUtf8At(text, i);
    out.push_back(c);
    i += length;
  }
  return out;
}

// The way back from codePoints, used for the cut pieces of an id; an empty view gives an empty
// string.
std::string toUtf8(std::u32string_view points) {
  std::string out;
  for (char32_t c : points) quorvel::AppendUtf8(out, c);
  return out;
}

// Has no fields of its own: what it shows comes from widget().config, so a rebuild with another
// configuration leaves nothing stale to reset.
class ConfigDetailsScreenState : public State<ConfigDetailsScreen> {
 public:
  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    // Meant for this build only. A handler that runs later should go through widget() again, as
    // copyShareLink does, instead of keeping this reference.
    const ProtocolConfig& config = *widget().config;
    // Worked out once for both users: the header takes the icon and colour, the protocol row takes
    // the name.
    const ProtocolLook look = protocolLook(config.protocol());

    TextStyle heading = theme.textTheme.titleMedium;
    heading.fontWeight = 700;
    return Scaffold(
        {.appBar = AppBar({.title = Text(l.tr("configDetails.title"))}),
         .body = SingleChildScrollView(
             Column({headerCard(context, look),
                     SizedBox::height(24),
                     Text(l.tr("configDetails.sectionDetails"), {.style = heading}),
                     SizedBox::height(8),
                     Card({.child = Padding(EdgeInsets::all(16),
                                            Column({detailRow(context, l.tr("configDetails.protocol"), look.name),
                                                    Divider(16.0),
                                                    detailRow(context, l.tr("configDetails.address"), config.address()),
                                                    Divider(16.0),
                                                    detailRow(context, l.tr("configDetails.port"), std::to_string(config.port())),
                                                    Divider(16.0),
                                                    detailRow(context, l.tr("configDetails.idPassword"), obscureId(config.id()))},
                                                   {.crossAxisAlignment = CrossAxisAlignment::stretch}))}),
                     SizedBox::height(24),
                     Text(l.tr("configDetails.raw"), {.style = heading}),
                     SizedBox::height(8),
                     shareCard(context),
                     SizedBox::height(16),
                     jsonCard(context)},
                    {.crossAxisAlignment = CrossAxisAlignment::stretch}),
             {.padding = EdgeInsets::all(16)})});
  }

 private:
  // One colour tints the whole badge, at opacity 0.1 for its ground and in full for the icon, so a
  // protocol needs a single colour in protocolLook. The text column is Expanded and gets the width
  // left beside the badge. Address and port are joined with a colon, as in "example.com:443".
  WidgetRef headerCard(BuildContext& context, const ProtocolLook& look) {
    const ThemeData& theme = Theme::of(context);
    const ProtocolConfig& config = *widget().config;
    TextStyle name = theme.textTheme.titleLarge;
    name.fontWeight = 700;
    TextStyle where = theme.textTheme.bodyMedium;
    where.color = AppTheme::mutedText(theme);
    return Card({.child = Padding(
                     EdgeInsets::all(16),
                     Row({Container({.padding = EdgeInsets::all(12),
                                     .decoration = BoxDecoration{.color = look.color.withOpacity(0.1),
                                                                 .borderRadius = BorderRadius::circular(12)},
                                     .child = Icon(look.icon, 32.0, look.color)}),
                          SizedBox::width(16),
                          Expanded(Column({Text(config.remark(), {.style = name}), SizedBox::height(4),
                                           Text(config.address() + ":" + std::to_string(config.port()), {.style = where})},
                                          {.crossAxisAlignment = CrossAxisAlignment::start}))}))});
  }

  // The label keeps its fixed width and the value takes the rest of the row. Start alignment holds
  // the label level with the first line when a long value wraps.
  WidgetRef detailRow(BuildContext& context, const std::string& label, const std::string& value) {
    TextStyle labelStyle = Theme::of(context).textTheme.bodyMedium;
    labelStyle.color = AppTheme::mutedText(Theme::of(context));
    return Padding(EdgeInsets::symmetric(0, 4),
                   Row({SizedBox::width(kLabelWidth, Text(label, {.style = labelStyle})),
                        Expanded(SelectableText(value, true))},
                       {.crossAxisAlignment = CrossAxisAlignment::start}));
  }

  // The ground shared by the link and the JSON. Its colours come from the theme with lowered
  // opacity, so the box follows a change of theme without constants of its own.
  WidgetRef codeBox(BuildContext& context, WidgetRef child) {
    const ColorScheme& c = Theme::of(context).colorScheme;
    return Container({.padding = EdgeInsets::all(12),
                      .decoration = BoxDecoration{.color = c.surfaceVariant.withOpacity(0.3),
                                                  .border = BorderSide{c.outline.withOpacity(0.5), 1},
                                                  .borderRadius = BorderRadius::circular(8)},
                      .child = child});
  }

  // The handler captures only `this` and drops the future through unawaited, because a button
  // callback cannot wait for the clipboard.
  WidgetRef shareCard(BuildContext& context) {
    const AppLocalizations& l = AppLocalizations::of(context);
    TextStyle title = Theme::of(context).textTheme.titleSmall;
    title.fontWeight = 600;
    // Used for display only; the copy handler asks the configuration for the link anew.
    const std::string link = widget().config->toShareUrl();
    return Card({.child = Padding(
                     EdgeInsets::all(16),
                     Column({Row({Expanded(Text(l.tr("configDetails.shareUrl"), {.style = title})),
                                  IconButton({.icon = Icons::copy,
                                              .onPressed = [this] { unawaited(copyShareLink()); },
                                              .tooltip = l.tr("configDetails.copyTooltip"),
                                              .size = 20.0,
                                              .key = Key("config-details-copy")})}),
                             SizedBox::height(8),
                             codeBox(context, SelectableText(link, true, smallMono(context)))},
                            {.crossAxisAlignment = CrossAxisAlignment::stretch}))});
  }

  // The text scrolls sideways, so long JSON lines need not wrap and the indentation stays
  // readable. The share link has no levels to keep and goes into its box without a scroller.
  WidgetRef jsonCard(BuildContext& context) {
    const AppLocalizations& l = AppLocalizations::of(context);
    TextStyle title = Theme::of(context).textTheme.titleSmall;
    title.fontWeight = 600;
    return Card({.child = Padding(
                     EdgeInsets::all(16),
                     Column({Text(l.tr("configDetails.json"), {.style = title}), SizedBox::height(8),
                             codeBox(context, SingleChildScrollView(
                                                  SelectableText(formatConfigJson(widget().config->toJson()), true,
                                                                 smallMono(context)),
                                                  {.scrollDirection = Axis::horizontal}))},
                            {.crossAxisAlignment = CrossAxisAlignment::stretch}))});
  }

  // Changes a copy of the theme's style, so other users of bodySmall are unaffected. The colour is
  // set explicitly to the one meant for text on a surface.
  static TextStyle smallMono(BuildContext& context) {
    TextStyle s = Theme::of(context).textTheme.bodySmall;
    s.fontSize = 12;
    s.fontFamily = kMonospaceFontFamily;
    s.color = Theme::of(context).colorScheme.onSurface;
    return s;
  }

  // The link and the clipboard's shared pointer are locals of the coroutine, so both last until
  // the write has ended, whatever happens to the services' own pointer meanwhile.
  Future<void> copyShareLink() {
    const std::string link = widget().config->toShareUrl();
    std::shared_ptr<platform::Clipboard> clipboard = context().read<AppServices>().platform().clipboard;
    // The lines below use context(), which needs a mounted state; the wait is wrapped in
    // whileMounted for that reason. The string table is looked up after the wait, and the message
    // appears only once the write is done.
    co_await whileMounted(clipboard->setText(link));
    const AppLocalizations& l = AppLocalizations::of(context());
    ScaffoldMessenger::of(context()).showSnackBar(
        {.content = Text(l.tr("configDetails.copied")), .kind = SnackBarKind::done, .duration = Duration(2000)});
  }
};

}  // namespace

// The match is exact, so "VMess" or "ss" does not find an entry and gets the look of an unlisted
// protocol.
ProtocolLook protocolLook(const std::string& protocol) {
  if (protocol == "vmess") return {Colors::blue, Icons::cloud, "VMess"};
  if (protocol == "vless") return {Colors::orange, Icons::bolt, "VLESS"};
  if (protocol == "trojan") return {kPurple, Icons::shield, "Trojan"};
  if (protocol == "shadowsocks") return {kTeal, Icons::key, "Shadowsocks"};
  // An unlisted protocol still gets a complete look: a neutral icon and its own text as the name,
  // so the page never lacks a heading value for it.
  return {Colors::grey, Icons::globe, protocol};
}

// Lengths count code points, not bytes, so neither cut can fall inside a character.
std::string obscureId(const std::string& id) {
  const std::u32string points = codePoints(id);
  // Eight is the sum of the two ends that are kept, so from nine on they cannot overlap:
  // "abcdefghi" becomes "abcd...fghi", and "abcdefgh" stays whole.
  if (points.size() <= 8) return id;
  // Lets substr cut without copying; the view reads from `points`, which must stay alive and
  // unchanged until the result is built.
  const std::u32string_view view(points);
  return toUtf8(view.substr(0, 4)) + "..." + toUtf8(view.substr(points.size() - 4));
}

std::string formatConfigJson(const Json& document) {
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::unique_ptr<StateBase> ConfigDetailsScreen::createState() const {
  return std::make_unique<ConfigDetailsScreenState>();
}

}  // namespace app
