#pragma once

#include <functional>
#include <optional>

#include "toolkit/async/future.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {

struct RefreshIndicatorOptions {
  WidgetRef child;  // a scroll view that scrolls even when its content fits (alwaysScrollable)
  std::function<Future<void>()> onRefresh;
  double triggerDistance = 80;  // how far past the top a pull must go
  std::optional<Color> color;
  Key key;
};

// Pull to refresh: pulling the scroll view below past its top and letting go runs onRefresh;
// the spinning indicator stays until the refresh's future completes.
class RefreshIndicator : public StatefulWidget {
 public:
  explicit RefreshIndicator(RefreshIndicatorOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  RefreshIndicatorOptions options;
};

class RefreshIndicatorState : public State<RefreshIndicator> {
 public:
  WidgetRef build(BuildContext& context) override;
  // Shows the indicator and runs the refresh, as a pull would; nothing while one runs.
  Future<void> show();
  bool refreshing() const { return refreshing_; }
  double pulled() const { return pull_; }

 private:
  bool onScroll(const ScrollNotification& n);
  double pull_ = 0;
  bool refreshing_ = false;
};

}  // namespace toolkit
