/*
 * Lays out a page around its body and shows the message bars and banner that a shared host keeps.
 * The host's state owns the queue, the bar on show with its timer, and the banner, and notifies
 * its listeners when these change. Scaffolds register when they mount: one inside another reports
 * to the outer scaffold, an outermost one to the host. Only scaffolds with no other inside them
 * draw the messages, and the host draws them over its child when no scaffold is registered.
 */
#include "toolkit/material/scaffold.h"

#include "toolkit/material/app_bar_layout.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/floating_button_layout.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/size_changed.h"

namespace toolkit {

namespace {
constexpr double kTitleMinFontScale = 0.8;

// The two empty types only mark their elements, so that walks up the tree can tell hosts and
// scaffolds apart.
class MessengerElement : public StatefulElement {};
class ScaffoldElement : public StatefulElement {};

// Tells the nearest message-bar host how high the bottom navigation bar stands.
class BottomBarInset : public StatefulWidget {
 public:
  explicit BottomBarInset(WidgetRef child) : child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  WidgetRef child;
};

class BottomBarInsetState : public State<BottomBarInset> {
 public:
  // Looked up once and kept as a raw pointer that dispose still uses, so the host, an ancestor,
  // has to outlive this state.
  void initState() override { host_ = ScaffoldMessenger::maybeOf(context()); }
  void dispose() override {
    // Without this the host would go on making room for a bar that is gone.
    if (host_) host_->clearBottomInset();
  }
  WidgetRef build(BuildContext&) override {
    return SizeChangedListener(
        [this](Size size) {
          if (host_) host_->setBottomInset(size.height);
        },
        widget().child);
  }

 private:
  ScaffoldMessengerState* host_ = nullptr;
};

std::unique_ptr<StateBase> BottomBarInset::createState() const { return std::make_unique<BottomBarInsetState>(); }

const IconData& markOf(SnackBarKind kind) {
  switch (kind) {
    case SnackBarKind::done: return Icons::check;
    case SnackBarKind::progress: return Icons::sync;
    case SnackBarKind::failure: return Icons::error;
    case SnackBarKind::info: break;
  }
  // Also the answer for a value outside the enum.
  return Icons::info;
}

WidgetRef snackBarView(const ThemeData& t, const SnackBar& bar) {
  const SnackBarTheme& look = t.snackBarTheme;
  TextStyle s = t.textTheme.bodyMedium;
  s.color = look.contentColor.value_or(t.colorScheme.onInverseSurface);
  // A failure differs from the other kinds in the colour of its mark as well as its icon.
  const Color mark = bar.kind == SnackBarKind::failure ? look.failureIconColor.value_or(t.colorScheme.error)
                                                       : look.iconColor.value_or(t.colorScheme.inversePrimary);
  BoxDecoration decoration{.color = look.backgroundColor.value_or(t.colorScheme.inverseSurface),
                           .border = look.border,
                           .borderRadius = BorderRadius::circular(look.radius)};
  // The shadow grows with the elevation: 6 gives an offset of 3 and a blur of 12.
  if (look.elevation > 0) {
    decoration.boxShadow = {BoxShadow{.color = t.colorScheme.shadow.withOpacity(0.22),
                                      .offset = {0, look.elevation / 2},
                                      .blurRadius = look.elevation * 2}};
  }
  return Container({.padding = EdgeInsets::symmetric(16, 14),
                    .decoration = decoration,
                    .child = Row({Icon(markOf(bar.kind), 18, mark), Expanded(DefaultTextStyle(s, bar.content))},
                                 {.spacing = 12}),
                    .key = bar.key});
}

// In the theme of the moment, whenever it was asked for.
WidgetRef bannerView(const ThemeData& t, const MaterialBanner& banner) {
  TextStyle s = t.textTheme.bodyMedium;
  s.color = t.colorScheme.onSurface;
  Widgets row;
  if (banner.leading) row.push_back(banner.leading);
  // Takes the width left over, which puts the actions at the far end.
  row.push_back(Expanded(DefaultTextStyle(s, banner.content)));
  for (const auto& a : banner.actions) row.push_back(a);
  return Container({.padding = EdgeInsets::symmetric(16, 8),
                    .color = banner.backgroundColor.value_or(t.colorScheme.surfaceVariant),
                    .child = Row(row, {.spacing = 8}),
                    .key = Key("material-banner")});
}

class ScaffoldState : public State<Scaffold> {
 public:
  void initState() override {
    // Starts at the parent so as not to find itself. A host met first ends the search, because a
    // scaffold beyond it belongs to another host.
    for (Element* e = context().parent(); e != nullptr; e = e->parent()) {
      if (dynamic_cast<MessengerElement*>(e)) break;
      if (auto* outer = dynamic_cast<ScaffoldElement*>(e)) {
        outer_ = &static_cast<ScaffoldState&>(outer->state());
        break;
      }
    }
    host_ = ScaffoldMessenger::maybeOf(context());
    // An inner scaffold is counted by its outer one alone, so the host's count covers just the
    // outermost scaffolds.
    if (outer_ != nullptr) {
      outer_->addInner();
    } else if (host_ != nullptr) {
      host_->addScaffold();
    }
    if (host_ != nullptr) {
      listener_ = host_->changes().addListener([this] {
        // A scaffold that leaves the messages to an inner one has nothing to redraw.
        if (showsMessages()) setState({});
      });
    }
  }
  void dispose() override {
    // The listener captures this, so it must go before the state does.
    if (host_ != nullptr) host_->changes().removeListener(listener_);
    if (outer_ != nullptr) {
      outer_->removeInner();
    } else if (host_ != nullptr) {
      host_->removeScaffold();
    }
  }
  WidgetRef build(BuildContext& context) override;

 private:
  bool showsMessages() const { return host_ != nullptr && inner_ == 0; }
  void addInner() {
    // Only the step between none and one changes who shows the messages, so a second inner
    // scaffold causes no rebuild.
    if (++inner_ == 1) setState({});
  }
  void removeInner() {
    if (--inner_ == 0) setState({});
  }

  ScaffoldMessengerState* host_ = nullptr;
  ScaffoldState* outer_ = nullptr;  // the scaffold this one is inside, below the same host
  ListenerId listener_ = 0;
  int inner_ = 0;  // scaffolds right inside this one: they show the messages instead
};

}  // namespace

WidgetRef AppBar::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  Color bg = options.backgroundColor.value_or(t.appBarTheme.backgroundColor.value_or(t.colorScheme.background));
  Color fg = t.appBarTheme.foregroundColor.value_or(t.colorScheme.onBackground);
  TextStyle title = t.textTheme.titleLarge;
  title.color = fg;
  bool center = options.centerTitle.value_or(t.appBarTheme.centerTitle);
  WidgetRef leading = options.leading;
  if (!leading && options.automaticallyImplyLeading) {
    NavigatorState* navigator = Navigator::maybeOf(context);
    std::shared_ptr<Route> route = Route::of(context);
    // The back button is left out on the navigator's first route, where there is nothing to go
    // back to.
    if (navigator != nullptr && route != nullptr && !navigator->isFirst(*route)) {
      BuildContext* page = &context;
      leading = IconButton({.icon = Icons::arrowBack,
                            .onPressed = [page] { unawaited(Navigator::maybePop(*page)); },
                            .tooltip = MaterialLocalizations::of(context).backButtonTooltip,
                            .color = fg,
                            .key = Key("app-bar-back")});
    }
  }
  // A text title that is too long shrinks a little, then takes a second line, before it is cut.
  WidgetRef middle = options.title;
  // Only a plain Text is adjusted, through a copy of its options; any other title widget is used
  // as it is.
  if (const auto* text = dynamic_cast<const Text*>(options.title.get())) {
    TextOptions fitted = text->options;
    fitted.maxLines = 2;
    fitted.overflow = TextOverflow::ellipsis;
    fitted.softWrap = true;
    fitted.minFontScale = kTitleMinFontScale;
    // Centres each line of a wrapped title too; otherwise the text keeps its own alignment.
    if (center) fitted.textAlign = TextAlign::center;
    middle = Text(text->data, fitted);
  }
  WidgetRef actions;
  if (!options.actions.empty()) actions = Row(options.actions, {.mainAxisSize = MainAxisSize::min});
  return Container({.padding = EdgeInsets::symmetric(4, 0),
                    .color = bg,
                    .height = 56,
                    .child = ToolbarLayout(leading, middle ? DefaultTextStyle(title, middle) : WidgetRef(), actions, center)});
}

std::unique_ptr<StateBase> Scaffold::createState() const { return std::make_unique<ScaffoldState>(); }
std::unique_ptr<Element> Scaffold::createElement() const { return std::make_unique<ScaffoldElement>(); }

WidgetRef ScaffoldState::build(BuildContext& context) {
  const ScaffoldOptions& options = widget().options;
  const ThemeData& t = Theme::of(context);
  // Both stay null without a host or when an inner scaffold shows the messages.
  const SnackBar* bar = showsMessages() ? host_->currentSnackBar() : nullptr;
  const MaterialBanner* banner = showsMessages() ? host_->currentMaterialBanner() : nullptr;
  Widgets column;
  if (options.appBar) column.push_back(options.appBar);
  // An empty box holds the banner's place, so the body keeps its position in the column when a
  // banner comes or goes.
  column.push_back(banner != nullptr ? bannerView(t, *banner) : SizedBox::shrink());
  WidgetRef button;
  if (options.floatingActionButton) button = Padding(EdgeInsets::only(0, 0, 16, 16), options.floatingActionButton);
  WidgetRef shownBar;
  if (bar != nullptr) shownBar = Padding(EdgeInsets::only(16, 0, 16, 16), snackBarView(t, *bar));
  column.push_back(Expanded(FloatingButtonLayout(options.body, button, shownBar)));
  if (options.bottomNavigationBar) column.push_back(BottomBarInset(options.bottomNavigationBar));
  return ColoredBox(options.backgroundColor.value_or(t.scaffoldBackgroundColor),
                    DefaultTextStyle(t.textTheme.bodyMedium,
                                     Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch})));
}

std::unique_ptr<StateBase> ScaffoldMessenger::createState() const { return std::make_unique<ScaffoldMessengerState>(); }
std::unique_ptr<Element> ScaffoldMessenger::createElement() const { return std::make_unique<MessengerElement>(); }

// Starts at the context itself, so a host's own context finds that host, unlike the search for a
// navigator.
ScaffoldMessengerState* ScaffoldMessenger::maybeOf(BuildContext& context) {
  for (Element* e = &context; e; e = e->parent()) {
    if (auto* m = dynamic_cast<MessengerElement*>(e)) return &static_cast<ScaffoldMessengerState&>(m->state());
  }
  return nullptr;
}

ScaffoldMessengerState& ScaffoldMessenger::of(BuildContext& context) {
  if (ScaffoldMessengerState* found = maybeOf(context)) return *found;
  throw std::logic_error("No message host above this context");
}

// The timer's callback captures this and must not fire once the state is gone.
void ScaffoldMessengerState::dispose() { timer_.cancel(); }

void ScaffoldMessengerState::showSnackBar(SnackBar bar) {
  queue_.push_back(std::move(bar));
  // With a bar already on show the new one waits for its turn; otherwise nothing would start the
  // queue.
  if (!current_) showNext();
}

// The host's own rebuild does not rely on the listeners, and the scaffolds' rebuilds come from the
// notification, so both steps are needed.
void ScaffoldMessengerState::changed(const std::function<void()>& change) {
  setState(change);
  changes_.notifyListeners();
}

void ScaffoldMessengerState::addScaffold() {
  // Only reaching or leaving zero matters, since build asks no more than whether any scaffold is
  // registered.
  if (++scaffolds_ == 1) setState({});
}

void ScaffoldMessengerState::removeScaffold() {
  if (--scaffolds_ == 0) setState({});
}

// Moves on to the next bar, or to none when the queue is empty. With A on show and B waiting, the
// first call shows B and starts its timer; the next one clears B and starts no timer, so the
// following showSnackBar begins afresh.
void ScaffoldMessengerState::showNext() {
  // This may be called before the time is up, and the old timer would then cut the next bar short.
  timer_.cancel();
  changed([&] {
    current_.reset();
    if (queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
  });
  if (current_) timer_ = Timer::oneShot(current_->duration, [this] { showNext(); });
}

void ScaffoldMessengerState::replaceSnackBar(SnackBar bar) {
  // Goes ahead of the waiting bars, which keep their order: with A on show and B waiting, X takes
  // A's place and B follows X.
  queue_.push_front(std::move(bar));
  showNext();
}

void ScaffoldMessengerState::clearAndShowSnackBar(SnackBar bar) {
  // Drops the waiting bars as well, so nothing follows the new one.
  queue_.clear();
  queue_.push_back(std::move(bar));
  showNext();
}

void ScaffoldMessengerState::hideCurrentSnackBar() {
  // The next waiting bar, if there is one, comes up at once.
  if (current_) showNext();
}

void ScaffoldMessengerState::clearSnackBars() {
  // Emptied first, or hiding the current bar would bring up the next.
  queue_.clear();
  hideCurrentSnackBar();
}

void ScaffoldMessengerState::showMaterialBanner(MaterialBanner banner) {
  // Banners have no queue and no timer: a new one takes the old one's place and stays until it is
  // hidden.
  changed([&] { banner_ = std::move(banner); });
}

void ScaffoldMessengerState::hideCurrentMaterialBanner() {
  changed([&] { banner_.reset(); });
}

void ScaffoldMessengerState::setBottomInset(double inset) {
  // A repeated report of the same height causes no rebuild.
  if (inset == bottomInset_) return;
  // Plain setState without notifying, since the scaffolds do not read the inset.
  setState([&] { bottomInset_ = inset; });
}

WidgetRef ScaffoldMessengerState::build(BuildContext& context) {
  Widgets layers{widget().child};
  if (scaffolds_ == 0) {
    const ThemeData& t = Theme::of(context);
    if (banner_) layers.push_back(Positioned({.left = 0.0, .top = 0.0, .right = 0.0}, bannerView(t, *banner_)));
    if (current_) {
      // The inset is added to the margin: a height of 64 puts the bar 80 above the bottom edge.
      layers.push_back(Positioned({.left = 16.0, .right = 16.0, .bottom = 16.0 + bottomInset_}, snackBarView(t, *current_)));
    }
  }
  return Stack(layers, {.fit = StackFit::expand});
}

}  // namespace toolkit
