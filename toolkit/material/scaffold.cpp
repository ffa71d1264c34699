#include "toolkit/material/scaffold.h"

#include "toolkit/material/app_bar_layout.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/size_changed.h"

namespace toolkit {

namespace {
constexpr double kTitleMinFontScale = 0.8;

class MessengerElement : public StatefulElement {};

// Tells the nearest message-bar host how high the bottom navigation bar stands.
class BottomBarInset : public StatefulWidget {
 public:
  explicit BottomBarInset(WidgetRef child) : child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  WidgetRef child;
};

class BottomBarInsetState : public State<BottomBarInset> {
 public:
  void initState() override { host_ = ScaffoldMessenger::maybeOf(context()); }
  void dispose() override {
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
  if (const auto* text = dynamic_cast<const Text*>(options.title.get())) {
    TextOptions fitted = text->options;
    fitted.maxLines = 2;
    fitted.overflow = TextOverflow::ellipsis;
    fitted.softWrap = true;
    fitted.minFontScale = kTitleMinFontScale;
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

WidgetRef Scaffold::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  Widgets column;
  if (options.appBar) column.push_back(options.appBar);
  column.push_back(Expanded(options.body ? options.body : SizedBox::shrink()));
  if (options.bottomNavigationBar) column.push_back(BottomBarInset(options.bottomNavigationBar));
  Widgets layers{Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch})};
  if (options.floatingActionButton) {
    layers.push_back(Positioned({.right = 16.0, .bottom = 16.0}, options.floatingActionButton));
  }
  TextStyle body = t.textTheme.bodyMedium;
  return ColoredBox(options.backgroundColor.value_or(t.scaffoldBackgroundColor),
                    DefaultTextStyle(body, Stack(layers, {.fit = StackFit::expand})));
}

std::unique_ptr<StateBase> ScaffoldMessenger::createState() const { return std::make_unique<ScaffoldMessengerState>(); }
std::unique_ptr<Element> ScaffoldMessenger::createElement() const { return std::make_unique<MessengerElement>(); }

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

void ScaffoldMessengerState::dispose() { timer_.cancel(); }

void ScaffoldMessengerState::showSnackBar(SnackBar bar) {
  queue_.push_back(std::move(bar));
  if (!current_) showNext();
}

void ScaffoldMessengerState::showNext() {
  timer_.cancel();
  setState([&] {
    current_.reset();
    if (queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
  });
  if (current_) timer_ = Timer::oneShot(current_->duration, [this] { showNext(); });
}

void ScaffoldMessengerState::replaceSnackBar(SnackBar bar) {
  queue_.push_front(std::move(bar));
  showNext();
}

void ScaffoldMessengerState::clearAndShowSnackBar(SnackBar bar) {
  queue_.clear();
  queue_.push_back(std::move(bar));
  showNext();
}

void ScaffoldMessengerState::hideCurrentSnackBar() {
  if (current_) showNext();
}

void ScaffoldMessengerState::clearSnackBars() {
  queue_.clear();
  hideCurrentSnackBar();
}

void ScaffoldMessengerState::showMaterialBanner(MaterialBanner banner) {
  setState([&] { banner_ = std::move(banner); });
}

void ScaffoldMessengerState::hideCurrentMaterialBanner() {
  setState([&] { banner_.reset(); });
}

void ScaffoldMessengerState::setBottomInset(double inset) {
  if (inset == bottomInset_) return;
  setState([&] { bottomInset_ = inset; });
}

WidgetRef ScaffoldMessengerState::build(BuildContext& context) {
  const ThemeData& t = Theme::of(context);
  Widgets layers{widget().child};
  if (banner_) {
    Widgets row;
    if (banner_->leading) row.push_back(banner_->leading);
    row.push_back(Expanded(banner_->content));
    for (const auto& a : banner_->actions) row.push_back(a);
    layers.push_back(Positioned({.left = 0.0, .top = 0.0, .right = 0.0},
                                Container({.padding = EdgeInsets::all(16),
                                           .color = banner_->backgroundColor.value_or(t.colorScheme.surface),
                                           .child = Row(row, {.spacing = 8}),
                                           .key = Key("material-banner")})));
  }
  if (current_) {
    TextStyle s = t.textTheme.bodyMedium;
    s.color = t.colorScheme.onInverseSurface;
    Widgets row;
    if (current_->icon) row.push_back(Icon(*current_->icon, 20, s.color));
    row.push_back(Expanded(DefaultTextStyle(s, current_->content)));
    layers.push_back(Positioned(
        {.left = 16.0, .right = 16.0, .bottom = 16.0 + bottomInset_},
        Container({.padding = EdgeInsets::symmetric(16, 14),
                   .decoration = BoxDecoration{.color = current_->backgroundColor.value_or(t.colorScheme.inverseSurface),
                                               .borderRadius = BorderRadius::circular(8)},
                   .child = Row(row, {.spacing = 12}),
                   .key = current_->key})));
  }
  return Stack(layers, {.fit = StackFit::expand});
}

}  // namespace toolkit
