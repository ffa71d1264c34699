#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

// One entry of a navigator's stack. Opaque routes hide the routes below them.
class Route {
 public:
  virtual ~Route() = default;
  virtual WidgetRef build(BuildContext& context) = 0;
  virtual bool opaque() const { return true; }
  // Whether a back request (the back button, an Escape nobody took) may close this route: a
  // question that must be answered keeps it.
  virtual bool closesOnBack() const { return true; }
  Future<std::any> popped() { return done_.future(); }

  // Will-pop interception: asked before a back request or maybePop takes this route off;
  // any answer of false keeps it.
  using WillPopCallback = std::function<Future<bool>()>;
  ListenerId addWillPop(WillPopCallback callback);
  void removeWillPop(ListenerId id);
  bool hasWillPop() const { return !willPop_.empty(); }
  Future<bool> willPop();
  // The route whose page holds `context`, or nullptr.
  static std::shared_ptr<Route> of(BuildContext& context);

 private:
  friend class NavigatorState;
  Completer<std::any> done_;
  Key key_;
  std::vector<std::pair<ListenerId, WillPopCallback>> willPop_;
  ListenerId nextWillPop_ = 1;
};

struct WillPopScopeOptions {
  std::function<Future<bool>()> onWillPop;  // true: the route may go
  WidgetRef child;
  Key key;
};

// Asks its route's back requests first (a form with unsaved text, a tab shell).
class WillPopScope : public StatefulWidget {
 public:
  explicit WillPopScope(WillPopScopeOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  WillPopScopeOptions options;
};

class PageRoute : public Route {
 public:
  explicit PageRoute(std::function<WidgetRef(BuildContext&)> builder) : builder_(std::move(builder)) {}
  WidgetRef build(BuildContext& context) override { return builder_(context); }

 private:
  std::function<WidgetRef(BuildContext&)> builder_;
};
using MaterialPageRoute = PageRoute;

// The dimmed layer under a popup route's content, over the route's whole area: it takes every
// tap that misses the content (`onTap`, when set, is told of it).
class ModalBarrier : public StatelessWidget {
 public:
  ModalBarrier(Color color, std::function<void()> onTap, Key key = {})
      : StatelessWidget(std::move(key)), color(color), onTap(std::move(onTap)) {}
  WidgetRef build(BuildContext& context) const override;
  Color color;
  std::function<void()> onTap;
};

// A route over the previous ones behind a barrier; a barrier tap pops without a value when
// the route is dismissible.
class PopupRoute : public Route {
 public:
  PopupRoute(std::function<WidgetRef(BuildContext&)> builder, bool barrierDismissible, Color barrierColor)
      : builder_(std::move(builder)), dismissible_(barrierDismissible), barrierColor_(barrierColor) {}
  bool opaque() const override { return false; }
  bool closesOnBack() const override { return dismissible_; }
  WidgetRef build(BuildContext& context) override;
  virtual WidgetRef layoutContent(BuildContext& context, WidgetRef content) = 0;

 private:
  std::function<WidgetRef(BuildContext&)> builder_;
  bool dismissible_;
  Color barrierColor_;
};

class NavigatorState;

struct NavigatorOptions {
  std::function<WidgetRef(BuildContext&)> home;  // the first page
  // Makes the route for a name (pushNamed); none, or a null route: the name is unknown.
  std::function<std::shared_ptr<Route>(const std::string& name)> onGenerateRoute;
  Key key;
};

class Navigator : public StatefulWidget {
 public:
  explicit Navigator(NavigatorOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;

  // The nearest navigator above `context` (the outermost with `root`); throws when none.
  static NavigatorState& of(BuildContext& context, bool root = false);
  static NavigatorState* maybeOf(BuildContext& context, bool root = false);

  template <class T = std::monostate>
  static Future<std::optional<T>> push(BuildContext& context, std::shared_ptr<Route> route);
  static void pop(BuildContext& context, std::any result = {});
  static Future<bool> maybePop(BuildContext& context, std::any result = {});

  NavigatorOptions options;
};

class NavigatorState : public State<Navigator> {
 public:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  Future<std::any> pushRoute(std::shared_ptr<Route> route);
  // The route onGenerateRoute makes for `name`; throws std::invalid_argument for an unknown one.
  Future<std::any> pushNamed(const std::string& name);
  template <class T = std::monostate>
  Future<std::optional<T>> push(std::shared_ptr<Route> route);
  // Removes the top route (never the first) and completes its push with `result`.
  void pop(std::any result = {});
  bool canPop() const { return routes_.size() > 1; }
  // Whether `route` is this navigator's first (its home), which no back action leaves.
  bool isFirst(const Route& route) const { return !routes_.empty() && routes_.front().get() == &route; }
  // Asks the top route's will-pop callbacks, then pops when it may and can. True when the
  // request was dealt with (popped, or kept by a callback); false when there was nothing to pop.
  Future<bool> maybePop(std::any result = {});
  void popUntilFirst();
  void popUntil(const std::function<bool(const Route&)>& keep);
  std::size_t depth() const { return routes_.size(); }
  const Route& top() const { return *routes_.back(); }

 private:
  bool isOnstage() const;
  // Whether a route of an enclosing navigator stands over the one this navigator is in.
  bool isCovered();
  std::vector<std::shared_ptr<Route>> routes_;
  ListenerId backHandler_ = 0;
  int nextKey_ = 0;
};

template <class T>
Future<std::optional<T>> castResult(Future<std::any> raw) {
  std::any value = co_await std::move(raw);
  if (!value.has_value()) co_return std::nullopt;
  if (const T* v = std::any_cast<T>(&value)) co_return *v;
  co_return std::nullopt;
}

template <class T>
Future<std::optional<T>> NavigatorState::push(std::shared_ptr<Route> route) {
  return castResult<T>(pushRoute(std::move(route)));
}

template <class T>
Future<std::optional<T>> Navigator::push(BuildContext& context, std::shared_ptr<Route> route) {
  return of(context).push<T>(std::move(route));
}

}  // namespace toolkit
