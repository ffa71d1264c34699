#pragma once

#include <deque>
#include <optional>
#include <string>

#include "toolkit/async/timer.h"
#include "toolkit/foundation/change_notifier.h"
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

// A page: its app bar, then the message-bar host's banner (pushing the body down), the body
// ending above the floating button's band, the message bars over the bottom end (the button
// lifted above a shown bar), and the bottom navigation bar. Only the innermost scaffolds below a host show its
// bars and banner, so they are drawn once, inside the page and beneath any dialog above it.
class Scaffold : public StatefulWidget {
 public:
  explicit Scaffold(ScaffoldOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  ScaffoldOptions options;
};

namespace SnackBarDurations {
inline constexpr Duration standard{4000};
}

// What a bar says, which its mark shows: a note, a thing done, one under way, a failure.
enum class SnackBarKind { info, done, progress, failure };

// Drawn in the theme's one look for bars (SnackBarTheme), its mark before the content.
struct SnackBar {
  WidgetRef content;
  SnackBarKind kind = SnackBarKind::info;
  Duration duration = SnackBarDurations::standard;
  Key key;
};

struct MaterialBanner {
  WidgetRef content;
  WidgetRef leading;
  Widgets actions;
  std::optional<Color> backgroundColor;  // none: the current theme's surface variant
};

class ScaffoldMessengerState;

// Holds the message bars (one at a time, the rest queued) and the banner. Placed above the
// navigator, it outlives the screens that asked for a bar. The scaffolds below it show them;
// with no scaffold there it shows them over its child itself.
class ScaffoldMessenger : public StatefulWidget {
 public:
  explicit ScaffoldMessenger(WidgetRef child, Key key = {}) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  static ScaffoldMessengerState& of(BuildContext& context);
  // The nearest host, or nullptr when there is none.
  static ScaffoldMessengerState* maybeOf(BuildContext& context);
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
  const MaterialBanner* currentMaterialBanner() const { return banner_ ? &*banner_ : nullptr; }

  void showMaterialBanner(MaterialBanner banner);
  void hideCurrentMaterialBanner();

  // Message bars stand this far above the bottom: a page's bottom navigation bar reports its
  // height, so that the bars never cover it.
  void setBottomInset(double inset);
  double bottomInset() const { return bottomInset_; }
  // By a bar that goes away (no rebuild: the page goes with it).
  void clearBottomInset() { bottomInset_ = 0; }

  // Tells the scaffolds that show the bars and the banner of a change.
  Listenable& changes() { return changes_; }
  // Scaffolds right below this host (not inside another scaffold); while there is one, the
  // host leaves the showing to them.
  void addScaffold();
  void removeScaffold();

 private:
  void changed(const std::function<void()>& change);
  void showNext();
  std::optional<SnackBar> current_;
  std::deque<SnackBar> queue_;
  std::optional<MaterialBanner> banner_;
  double bottomInset_ = 0;
  int scaffolds_ = 0;
  ChangeNotifier changes_;
  Timer timer_;
};

}  // namespace toolkit
