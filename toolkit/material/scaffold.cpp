#include "toolkit/material/scaffold.h"

#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_localizations.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/theme.h"

namespace toolkit {

namespace {
class MessengerElement : public StatefulElement {};
}  // namespace

WidgetRef AppBar::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  Color bg = options.backgroundColor.value_or(t.appBarTheme.backgroundColor.value_or(t.colorScheme.background));
  Color fg = t.appBarTheme.foregroundColor.value_or(t.colorScheme.onBackground);
  TextStyle title = t.textTheme.titleLarge;
  title.color = fg;
  bool center = options.centerTitle.value_or(t.appBarTheme.centerTitle);
  Widgets row;
  if (options.leading) {
    row.push_back(options.leading);
  } else if (options.automaticallyImplyLeading) {
    NavigatorState* navigator = Navigator::maybeOf(context);
    std::shared_ptr<Route> route = Route::of(context);
    if (navigator != nullptr && route != nullptr && !navigator->isFirst(*route)) {
      BuildContext* page = &context;
      row.push_back(IconButton({.icon = Icons::arrowBack,
                                .onPressed = [page] { unawaited(Navigator::maybePop(*page)); },
                                .tooltip = MaterialLocalizations::of(context).backButtonTooltip,
                                .color = fg,
                                .key = Key("app-bar-back")}));
    }
  }
  row.push_back(Expanded(Align(center ? Alignment::center() : Alignment::centerLeft(),
                               DefaultTextStyle(title, options.title ? options.title : SizedBox::shrink()))));
  for (const auto& a : options.actions) row.push_back(a);
  return Container({.padding = EdgeInsets::symmetric(4, 0),
                    .color = bg,
                    .height = 56,
                    .child = Row(row)});
}

WidgetRef Scaffold::build(BuildContext& context) const {
  const ThemeData& t = Theme::of(context);
  Widgets column;
  if (options.appBar) column.push_back(options.appBar);
  column.push_back(Expanded(options.body ? options.body : SizedBox::shrink()));
  if (options.bottomNavigationBar) column.push_back(options.bottomNavigationBar);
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

ScaffoldMessengerState& ScaffoldMessenger::of(BuildContext& context) {
  for (Element* e = &context; e; e = e->parent()) {
    if (auto* m = dynamic_cast<MessengerElement*>(e)) return static_cast<ScaffoldMessengerState&>(m->state());
  }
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
        {.left = 16.0, .right = 16.0, .bottom = 16.0},
        Container({.padding = EdgeInsets::symmetric(16, 14),
                   .decoration = BoxDecoration{.color = current_->backgroundColor.value_or(t.colorScheme.inverseSurface),
                                               .borderRadius = BorderRadius::circular(8)},
                   .child = Row(row, {.spacing = 12}),
                   .key = current_->key})));
  }
  return Stack(layers, {.fit = StackFit::expand});
}

}  // namespace toolkit
