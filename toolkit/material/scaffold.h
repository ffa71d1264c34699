#pragma once

#include <deque>
#include <optional>
#include <string>

#include "toolkit/async/timer.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

struct AppBarOptions {
  WidgetRef leading;
  WidgetRef title;  // a text or an image
  Widgets actions;
  std::optional<bool> centerTitle;
  std::optional<Color> backgroundColor;  // transparent: no fill
  double elevation = 0;
  // Without a leading widget, a back button when the page's navigator can go back.
  bool automaticallyImplyLeading = true;
  Key key;
};

class AppBar : public StatelessWidget {
 public:
  explicit AppBar(AppBarOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  AppBarOptions options;
};

struct ScaffoldOptions {
  WidgetRef appBar;
  WidgetRef body;
  WidgetRef floatingActionButton;
  WidgetRef bottomNavigationBar;
  std::optional<Color> backgroundColor;
  Key key;
};

class Scaffold : public StatelessWidget {
 public:
  explicit Scaffold(ScaffoldOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ScaffoldOptions options;
};

namespace SnackBarDurations {
inline constexpr Duration standard{4000};
}

struct SnackBar {
  WidgetRef content;
  std::optional<IconData> icon;
  std::optional<Color> backgroundColor;
  Duration duration = SnackBarDurations::standard;
  Key key;
};

struct MaterialBanner {
  WidgetRef content;
  WidgetRef leading;
  Widgets actions;
  std::optional<Color> backgroundColor;
};

class ScaffoldMessengerState;

// Shows message bars (one at a time, the rest queued) and a top banner over its child. Placed
// above the navigator, it outlives the screens that asked for a bar.
class ScaffoldMessenger : public StatefulWidget {
 public:
  explicit ScaffoldMessenger(WidgetRef child, Key key = {}) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  static ScaffoldMessengerState& of(BuildContext& context);
  WidgetRef child;
};

class ScaffoldMessengerState : public State<ScaffoldMessenger> {
 public:
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  // The lanes a screen shows a message bar in:
  // queued behind the bar shown now (and those waiting), if any;
  void showSnackBar(SnackBar bar);
  // in place of the bar shown now, ahead of those waiting;
  void replaceSnackBar(SnackBar bar);
  // alone: the bar shown now and every waiting one are dropped.
  void clearAndShowSnackBar(SnackBar bar);
  // The persistent banner (showMaterialBanner) stays until hidden.
  void hideCurrentSnackBar();
  void removeCurrentSnackBar() { hideCurrentSnackBar(); }
  void clearSnackBars();
  std::size_t queuedSnackBars() const { return queue_.size(); }
  bool showingSnackBar() const { return current_.has_value(); }
  const SnackBar* currentSnackBar() const { return current_ ? &*current_ : nullptr; }
  bool showingMaterialBanner() const { return banner_.has_value(); }

  void showMaterialBanner(MaterialBanner banner);
  void hideCurrentMaterialBanner();

 private:
  void showNext();
  std::optional<SnackBar> current_;
  std::deque<SnackBar> queue_;
  std::optional<MaterialBanner> banner_;
  Timer timer_;
};

}  // namespace toolkit
