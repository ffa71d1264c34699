/*
 * Builds the about page and supplies the version text it shows. appVersionText() starts one read
 * and keeps its future in a static cache, so a VersionLine either takes the finished text at once
 * or waits for it. AboutScreen::build() fills one column from top to bottom, offers the support
 * chat and website only when their addresses are set, then appends the legal pages. Taps go
 * through openLink() and pushPage(), which start their work without waiting for it.
 */
#include "lib/ui/screens/about_screen.h"

#include <optional>
#include <quorvel/build_settings.h>

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/privacy_policy_screen.h"
#include "lib/ui/screens/refund_policy_screen.h"
#include "lib/ui/screens/user_agreement_screen.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/utils/external_link.h"
#include "lib/utils/text.h"
#include "platform/package_info.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/images.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using namespace toolkit;

constexpr char kLogoAsset[] = "assets/images/quorvel.png";

toolkit::Future<std::string> readPackageVersion() {
  const platform::PackageInfo info = co_await platform::PackageInfo::fromPlatform();
  co_return info.version;
}

// The reader is called inside the try, so a throw from the call itself and a failure of its future
// both end as the empty text, which the page shows as "unknown". The future this returns therefore
// carries a text even when the read failed.
toolkit::Future<std::string> readVersionText(std::function<Future<std::string>()> reader) {
  try {
    Future<std::string> raw = reader ? reader() : readPackageVersion();
    const std::string version = co_await std::move(raw);
    co_return trimUnicode(version);
  } catch (...) {
    co_return std::string();
  }
}

// An empty reader means the package information is used. An absent text means no read has started,
// which differs from a finished read that gave an empty string.
struct VersionCache {
  std::function<Future<std::string>()> reader;
  std::optional<Future<std::string>> text;
};

VersionCache& versionCache() {
  static VersionCache cache;
  return cache;
}

// The version line: "unknown" in the version pattern until the text is there (or when empty).
class VersionLine : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};

class VersionLineState : public State<VersionLine> {
 public:
  void initState() override {
    Future<std::string> text = appVersionText();
    // On a later opening the shared read is usually finished, so the version is taken before the
    // first build and "unknown" does not appear first. Otherwise the line is built with an empty
    // version_ and wait() fills it in.
    if (text.isCompleted() && !text.hasError()) {
      version_ = text.get();
    } else {
      unawaited(wait(text));
    }
  }

  WidgetRef build(BuildContext& context) override {
    TextStyle grey = Theme::of(context).textTheme.bodyLarge;
    grey.fontSize = 16;
    grey.color = AppTheme::mutedText(Theme::of(context));
    // Empty stands for both "not read yet" and "could not be read"; the line looks the same in
    // either case.
    const std::string shown = version_.empty() ? "unknown" : version_;
    return Text(AppLocalizations::of(context).tr("about.version", {{"version", shown}}),
                {.style = grey, .textAlign = TextAlign::center, .key = Key("about-version")});
  }

 private:
  // The wait is tied to the widget through whileMounted, because setState() after it needs a
  // mounted state.
  Future<void> wait(Future<std::string> text) {
    std::string version = co_await whileMounted(std::move(text));
    setState([this, version] { version_ = version; });
  }

  std::string version_;
};

std::unique_ptr<StateBase> VersionLine::createState() const { return std::make_unique<VersionLineState>(); }

void openLink(BuildContext& context, const std::string& url) {
  unawaited(launchExternalUrl(context.read<AppServices>().platform().urlLauncher, url));
}

// Takes a function that makes the page, not the page itself: the route calls it when it builds. It
// is captured by copy because the route outlives this call.
void pushPage(BuildContext& context, std::function<WidgetRef()> page) {
  unawaited(Navigator::push(context, std::make_shared<MaterialPageRoute>([page](BuildContext&) { return page(); })));
}

// An empty subtitle becomes an empty WidgetRef rather than an empty Text; the refund policy row
// uses this.
WidgetRef entry(BuildContext& context, const IconData& icon, const std::string& title, const std::string& subtitle,
                std::function<void()> onTap, const char* key) {
  const ThemeData& theme = Theme::of(context);
  TextStyle small = theme.textTheme.bodySmall;
  return Card({.child = ListTile({.leading = Icon(icon, 24.0, theme.colorScheme.primary),
                                  .title = Text(title),
                                  .subtitle = subtitle.empty() ? WidgetRef() : WidgetRef(Text(subtitle, {.style = small})),
                                  .trailing = Icon(Icons::chevronRight),
                                  .onTap = std::move(onTap),
                                  .key = Key(key)})});
}

}  // namespace

// The future is cached, not its text, so a caller that arrives during the first read shares it
// instead of starting another. A failed read is kept too, as the empty text, and is not tried
// again until resetAppVersionText().
toolkit::Future<std::string> appVersionText() {
  VersionCache& cache = versionCache();
  if (!cache.text) cache.text = readVersionText(cache.reader);
  return *cache.text;
}

// Reads nothing itself: the next appVersionText() runs the new reader. A version line that already
// has its text keeps it.
void resetAppVersionText(std::function<toolkit::Future<std::string>()> reader) {
  VersionCache& cache = versionCache();
  cache.reader = std::move(reader);
  cache.text.reset();
}

AboutLinks AboutLinks::fromBuild() {
  // Filled by position, so the order must follow the fields of AboutLinks: support chat, then
  // website. Both look like addresses, and a swap would still compile.
  return {quorvel::build_settings::kSupportChatUrl, quorvel::build_settings::kWebsiteUrl};
}

WidgetRef AboutScreen::build(BuildContext& context) const {
  const AppLocalizations& l = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  const ColorScheme& scheme = theme.colorScheme;

  // These styles are copies, so the sizes, weights and colours set here do not change the shared
  // theme.
  TextStyle name = theme.textTheme.displayLarge;
  name.fontSize = 32;
  name.fontWeight = 700;
  TextStyle description = theme.textTheme.bodyMedium;
  description.fontSize = 15;
  description.height = 1.6;
  TextStyle button = theme.textTheme.labelLarge;
  button.color = Colors::white;
  TextStyle footer = theme.textTheme.bodySmall;
  footer.fontSize = 12;
  footer.color = AppTheme::mutedText(theme);

  // Local copies for the tap handlers, which run after build() has returned and should not depend
  // on this widget's links member.
  const std::string supportChat = links.supportChat;
  const std::string website = links.website;

  Widgets column{
      SizedBox::height(20),
      Center(ImageAsset(kLogoAsset, {.width = 120.0, .height = 120.0})),
      SizedBox::height(24),
      Text(l.tr("app.title"), {.style = name, .textAlign = TextAlign::center}),
      SizedBox::height(8),
      VersionLine(),
      SizedBox::height(32),
      SizedBox::height(40),
      Container({.padding = EdgeInsets::all(20),
                 .decoration = BoxDecoration{.color = scheme.surface,
                                             .border = BorderSide{scheme.outline.withOpacity(0.1), 1},
                                             .borderRadius = BorderRadius::circular(16)},
                 .child = Text(l.tr("about.description"), {.style = description, .textAlign = TextAlign::center})}),
  };
  // An address the build does not set is not offered.
  if (!supportChat.empty()) {
    column.push_back(SizedBox::height(40));
    column.push_back(GradientButton({.onPressed = [&context, supportChat] { openLink(context, supportChat); },
                                     .child = Row({Icon(Icons::telegram, 22.0, Colors::white), SizedBox::width(10),
                                                   Text(l.tr("about.telegram"), {.style = button})},
                                                  {.mainAxisAlignment = MainAxisAlignment::center}),
                                     .gradient = LinearGradient{.colors = {AppTheme::primary, AppTheme::secondary,
                                                                           AppTheme::tertiary}},
                                     .padding = EdgeInsets::symmetric(24, 16),
                                     .radius = 12,
                                     .key = Key("about-support")}));
  }
  if (!website.empty()) {
    // The first entry below the description gets a gap of 40 and a following one 12. Without a
    // support chat the website is that first entry.
    column.push_back(SizedBox::height(supportChat.empty() ? 40 : 12));
    column.push_back(entry(context, Icons::globe, l.tr("about.website"), website,
                           [&context, website] { openLink(context, website); }, "about-website"));
  }
  // The same spacing rule for the legal rows: with no address set they come straight after the
  // description and get 40, with either one set they get 12.
  const bool linked = !supportChat.empty() || !website.empty();
  Widgets legal{
      SizedBox::height(linked ? 12 : 40),
      entry(context, Icons::shield, l.tr("settings.userAgreement"), l.tr("userAgreement.lastUpdated"),
            [&context] { pushPage(context, [] { return UserAgreementScreen(); }); }, "about-user-agreement"),
      SizedBox::height(12),
      entry(context, Icons::privacy, l.tr("settings.privacyPolicy"), l.tr("privacyPolicy.effectiveDate"),
            [&context] { pushPage(context, [] { return PrivacyPolicyScreen(); }); }, "about-privacy-policy"),
      SizedBox::height(12),
      entry(context, Icons::money, l.tr("settings.refundPolicy"), "",
            [&context] { pushPage(context, [] { return RefundPolicyScreen(); }); }, "about-refund-policy"),
      SizedBox::height(40),
      Text(l.tr("about.footer"), {.style = footer, .textAlign = TextAlign::center}),
      SizedBox::height(20),
  };
  // Added last and without a condition, so the legal pages are offered whatever the build sets.
  column.insert(column.end(), legal.begin(), legal.end());
  return Scaffold({.appBar = AppBar({.title = Text(l.tr("about.title")), .backgroundColor = Colors::transparent}),
                   .body = SingleChildScrollView(Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                                                 {.padding = EdgeInsets::all(24)})});
}

}  // namespace app
