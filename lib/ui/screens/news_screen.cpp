/*
 * Shows the news feed page by page. Opening the screen, pulling it down, pressing retry and
 * scrolling near the end all lead to loadPage, which fetches from offset_ and appends to items_.
 * loading_ lets one fetch run at a time, and hasMore_ stops scrolling from asking once a page
 * comes back short. After a good page the scroll position is checked again, so a short list fills
 * by itself. build turns items_ into cards, with the footer telling the current state beneath
 * them.
 */
#include "lib/ui/screens/news_screen.h"

#include "lib/account/news_service.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/l10n/local_formats.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/refresh_indicator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/notification_listener.h"

namespace app {

using namespace toolkit;

namespace {


WidgetRef newsCard(BuildContext& context, const NewsItem& item, Key key) {
  const ThemeData& theme = Theme::of(context);
  TextStyle date = theme.textTheme.bodySmall;
  date.color = theme.colorScheme.onSurfaceVariant;
  TextStyle title = theme.textTheme.titleMedium;
  title.fontWeight = 700;
  TextStyle content = theme.textTheme.bodyMedium;
  content.height = 1.5;
  Widgets column;
  if (item.publishedAt) {
    column.push_back(Align(Alignment::centerRight(), Text(localDate(AppLocalizations::of(context), *item.publishedAt, "yMMMMd"), {.style = date})));
    column.push_back(SizedBox::height(6));
  }
  column.push_back(Text(item.title, {.style = title}));
  column.push_back(SizedBox::height(8));
  column.push_back(Text(item.content, {.style = content}));
  return Container({.padding = EdgeInsets::all(16),
                    .margin = EdgeInsets{0, 0, 0, 16},
                    .decoration = BoxDecoration{.color = theme.cardColor,
                                                .border = BorderSide{theme.colorScheme.outlineVariant, 1},
                                                .borderRadius = BorderRadius::circular(16)},
                    .child = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min}),
                    .key = std::move(key)});
}

}  // namespace

std::unique_ptr<StateBase> NewsScreen::createState() const { return std::make_unique<NewsScreenState>(); }

NewsScreenState::NewsScreenState() = default;
NewsScreenState::~NewsScreenState() = default;

void NewsScreenState::initState() {
  service_ = context().read<AppServices>().news;
  unawaited(loadPage(false));
}

Future<void> NewsScreenState::loadPage(bool refresh) {
  // Tested and set with no co_await in between, so a burst of scroll updates starts one fetch, not
  // several.
  if (loading_) co_return;
  setState([&] {
    loading_ = true;
    error_.reset();
    // Emptying the list and returning to offset 0 belong together: entries kept here would appear
    // twice once the first page is appended again.
    if (refresh) {
      items_.clear();
      offset_ = 0;
      hasMore_ = true;
    }
  });
  std::vector<NewsItem> page;
  std::optional<std::string> failure;
  try {
    page = co_await whileMounted(service_->fetchNews(offset_));
  } catch (...) {
    // The error is kept as text so that the code below still runs and sets loading_ back to false;
    // left true, it would turn away later loads, retry included.
    failure = describeError(std::current_exception());
  }
  setState([&] {
    // On failure offset_ and hasMore_ keep their values, so the next scroll near the end asks for
    // the same page again.
    if (failure) {
      error_ = failure;
    } else {
      offset_ += int(page.size());
      // A full page means there may be more. With pages of 8, a feed of 19 gives 8, 8 and 3 and
      // stops; a feed of 16 needs a third, empty page to show that it has ended.
      hasMore_ = page.size() == std::size_t(NewsService::kPageSize);
      for (NewsItem& item : page) items_.push_back(std::move(item));
    }
    loading_ = false;
  });
  // A page that leaves the list short of the view's end is followed by the next at once: no
  // scroll would ever ask for it.
  if (!failure) {
    auto alive = lifetime();
    // The extent covers the new cards only after layout, hence the wait for the frame. The state
    // may be gone by then, so the token is asked before mounted() is called on it.
    WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
      if (alive.alive() && mounted()) onScroll();
    });
  }
}

void NewsScreenState::onScroll() {
  if (!scroll_.hasClients() || loading_ || !hasMore_) return;
  const ScrollPosition& position = scroll_.position();
  // With an extent of 1000 loading starts from 760. A list that fits the view has extent 0, so the
  // threshold is -240 and position 0 passes it: pages follow each other until the list is long
  // enough or hasMore_ turns false.
  if (position.pixels() >= position.maxScrollExtent() - kNewsLoadAheadPixels) unawaited(loadPage(false));
}

WidgetRef NewsScreenState::footer(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const ThemeData& theme = Theme::of(context);
  TextStyle muted = theme.textTheme.bodyMedium;
  muted.color = theme.colorScheme.onSurfaceVariant;
  TextStyle error = theme.textTheme.bodyMedium;
  error.color = theme.colorScheme.error;
  auto centred = [](WidgetRef child, double top = 16) { return Padding(EdgeInsets{0, top, 0, 16}, Center(child)); };
  // An error below existing cards means a later page failed, as a refresh clears items_ before it
  // fetches. The cards stay, and scrolling again is the retry.
  if (!items_.empty()) {
    if (loading_) return centred(Text(l10n.tr("news.loading"), {.style = muted, .key = Key("news-loading")}));
    if (!hasMore_) return centred(Text(l10n.tr("news.end"), {.style = muted, .key = Key("news-end")}));
    if (error_) return centred(Text(l10n.tr("news.error"), {.style = error, .key = Key("news-error")}));
    return SizedBox::shrink();
  }
  if (loading_) return centred(Text(l10n.tr("news.loading"), {.style = muted, .key = Key("news-loading")}), 80);
  // Tested before the empty message, so that a failed first load does not read as a feed without
  // news.
  if (error_) {
    return centred(Column({Text(l10n.tr("news.error"), {.style = error, .key = Key("news-error")}),
                           FilledButton({.onPressed = [this] { unawaited(loadPage(true)); },
                                         .child = Text(l10n.tr("news.retry")),
                                         .key = Key("news-retry")})},
                          {.mainAxisSize = MainAxisSize::min, .spacing = 12}),
                   48);
  }
  return centred(Text(l10n.tr("news.empty"), {.style = muted, .key = Key("news-empty")}), 48);
}

WidgetRef NewsScreenState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  Widgets children;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    children.push_back(newsCard(context, items_[i], Key("news-item-" + std::to_string(i))));
  }
  children.push_back(footer(context));
  children.push_back(SizedBox::height(16));
  return Scaffold(
      {.appBar = AppBar({.title = Text(l10n.tr("news.title"))}),
       .body = RefreshIndicator({.child = NotificationListener<ScrollNotification>(
                                     // Only a move of the list's own offset asks for more: a layout
                                     // that shifts it (as after a failed page) is no scroll of the user.
                                     [this](const ScrollNotification& n) {
                                       if (n.depth == 0 && n.kind == ScrollNotificationKind::update) onScroll();
                                       return false;
                                     },
                                     ListView(children, {.controller = &scroll_,
                                                         .alwaysScrollable = true,
                                                         .padding = EdgeInsets::all(16),
                                                         .key = Key("news-list")})),
                                 .onRefresh = [this] { return loadPage(true); },
                                 .key = Key("news-refresh")})});
}

}  // namespace app
