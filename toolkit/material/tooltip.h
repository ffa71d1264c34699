#pragma once

#include <optional>
#include <string>

#include "toolkit/async/timer.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

inline constexpr Duration kTooltipShowDuration{1500};

// Where tooltip bubbles are drawn, over everything below it (the application places one). A
// long press on a widget with a Tooltip shows its bubble under (or, near the bottom, over) it.
class TooltipLayer : public StatefulWidget {
 public:
  explicit TooltipLayer(WidgetRef child) : child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  static class TooltipLayerState* maybeOf(BuildContext& context);
  WidgetRef child;
};

class TooltipLayerState : public State<TooltipLayer> {
 public:
  void dispose() override { timer_.cancel(); }
  WidgetRef build(BuildContext& context) override;
  // Shows `message` by `anchor` (global coordinates) for `duration`.
  void show(std::string message, Rect anchor, Duration duration = kTooltipShowDuration);
  void hide();
  const std::optional<std::string>& shown() const { return message_; }

 private:
  std::optional<std::string> message_;
  Rect anchor_;
  Timer timer_;
};

// The presenter the application puts above its pages (MaterialApp does).
WidgetRef presentTooltip(BuildContext& context, const std::string& message, WidgetRef child);

}  // namespace toolkit
