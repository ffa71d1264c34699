#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/rendering/render_viewport.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/notification_listener.h"

namespace toolkit {

struct ScrollMetrics {
  double pixels = 0;
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double viewportDimension = 0;
  Axis axis = Axis::vertical;
  double extentAfter() const { return std::max(0.0, maxScrollExtent - pixels); }
};

// metrics: the content or viewport size changed (also after the first layout), without scrolling.
// overscroll: a drag went past an edge by `overscroll` (negative before the start).
enum class ScrollNotificationKind { start, update, end, metrics, overscroll };

class ScrollPosition;

struct ScrollNotification {
  ScrollNotificationKind kind = ScrollNotificationKind::update;
  ScrollMetrics metrics;
  double scrollDelta = 0;
  int depth = 0;  // scroll views between the sender and the listener: 0 for the nearest
  std::weak_ptr<ScrollPosition> position;  // the sender's, for scrollbars that move it
  double overscroll = 0;
};

// Where one scroll view stands. Notifies when its pixels change.
class ScrollPosition : public ChangeNotifier {
 public:
  explicit ScrollPosition(Axis axis, double initial = 0) : pixels_(initial), axis_(axis) {}
  ~ScrollPosition() override;

  double pixels() const { return pixels_; }
  double maxScrollExtent() const { return max_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return hasDimensions_; }
  ScrollMetrics metrics() const { return {pixels_, 0, max_, viewport_, axis_}; }

  // A jump or a drag ends a running animation: its future completes where it stopped.
  void jumpTo(double value);
  Future<void> animateTo(double value, Duration duration, Curve curve = Curves::easeInOut);
  void dragBy(double delta);  // content follows the finger: pixels -= delta
  void dragStart();
  void dragEnd();

  // From the viewport after each layout.
  void applyMetrics(double pixels, double maxScrollExtent, double viewportDimension);
  void attachRender(RenderViewport* viewport) { render_ = viewport; }
  Axis axis() const { return axis_; }
  void detachRender(RenderViewport* viewport) {
    if (render_ == viewport) render_ = nullptr;
  }
  std::function<void(const ScrollNotification&)> onNotification;

 private:
  void finishAnimation();
  void setPixels(double value, bool notify);
  void send(ScrollNotificationKind kind, double delta);
  double pixels_;
  double max_ = 0;
  double viewport_ = 0;
  bool hasDimensions_ = false;
  Axis axis_;
  RenderViewport* render_ = nullptr;
  std::unique_ptr<Ticker> animation_;
  std::optional<Completer<void>> animationDone_;
};

// Drives and watches one scroll view (offset, jumpTo, animateTo). Notifies on scrolling.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset(initialScrollOffset) {}
  ~ScrollController() override;

  bool hasClients() const { return !positions_.empty(); }
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double value) { position().jumpTo(value); }
  Future<void> animateTo(double value, Duration duration, Curve curve = Curves::easeInOut) {
    return position().animateTo(value, duration, curve);
  }

  void attach(ScrollPosition* position);
  void detach(ScrollPosition* position);
  double initialScrollOffset;

 private:
  std::vector<std::pair<ScrollPosition*, ListenerId>> positions_;
};

// ---- Slivers ------------------------------------------------------------------------------

class SliverToBoxAdapter : public RenderWidget<RenderSliverToBoxAdapter> {
 public:
  explicit SliverToBoxAdapter(WidgetRef child) : child(std::move(child)) {}
  void configure(RenderSliverToBoxAdapter&) const override {}
  Widgets childWidgets() const override { return child ? Widgets{child} : Widgets{}; }
  WidgetRef child;
};

// `child` at least as tall (along the axis) as the viewport's rest below the slivers before it.
class SliverFillRemaining : public RenderWidget<RenderSliverFillRemaining> {
 public:
  explicit SliverFillRemaining(WidgetRef child) : child(std::move(child)) {}
  void configure(RenderSliverFillRemaining&) const override {}
  Widgets childWidgets() const override { return child ? Widgets{child} : Widgets{}; }
  WidgetRef child;
};

class SliverPadding : public RenderWidget<RenderSliverPadding> {
 public:
  SliverPadding(EdgeInsets padding, WidgetRef sliver) : padding(padding), sliver(std::move(sliver)) {}
  void configure(RenderSliverPadding& r) const override { r.padding = padding; }
  Widgets childWidgets() const override { return sliver ? Widgets{sliver} : Widgets{}; }
  EdgeInsets padding;
  WidgetRef sliver;
};

using IndexedWidgetBuilder = std::function<WidgetRef(BuildContext&, int index)>;

// Children made on demand by index; only the visible ones (and a margin) exist.
struct SliverChildBuilder {
  int count = 0;
  IndexedWidgetBuilder builder;
  static SliverChildBuilder fromList(Widgets children);
};

class SliverList : public RenderObjectWidget {
 public:
  explicit SliverList(SliverChildBuilder children, std::optional<double> itemExtent = {})
      : children(std::move(children)), itemExtent(itemExtent) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderBox& r) const override;
  std::unique_ptr<Element> createElement() const override;
  SliverChildBuilder children;
  std::optional<double> itemExtent;
};

class SliverGrid : public RenderObjectWidget {
 public:
  SliverGrid(MaxCrossAxisExtentGrid grid, SliverChildBuilder children) : grid(grid), children(std::move(children)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderBox& r) const override;
  std::unique_ptr<Element> createElement() const override;
  MaxCrossAxisExtentGrid grid;
  SliverChildBuilder children;
};

// ---- Scroll views -------------------------------------------------------------------------

struct ScrollViewOptions {
  Axis scrollDirection = Axis::vertical;
  ScrollController* controller = nullptr;
  bool alwaysScrollable = false;  // drags are taken even when the content fits
  bool userScrollable = true;     // false: only the controller moves it
  bool shrinkWrap = false;        // as long as the content, up to the room given (a single child view always is)
  EdgeInsets padding;
  Key key;
};

// Scrolls the scroll views around `element` so that its box lies inside their windows.
void showOnScreen(Element& element);
// Whether `element`'s box lies at least partly inside the windows of every scroll view around it
// (a box scrolled out of them paints nothing on the screen, though its element is on stage).
bool insideScrollWindows(const Element& element);

class CustomScrollView : public StatefulWidget {
 public:
  explicit CustomScrollView(Widgets slivers, ScrollViewOptions o = {})
      : StatefulWidget(o.key), slivers(std::move(slivers)), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  Widgets slivers;
  ScrollViewOptions options;
};

class SingleChildScrollView : public StatelessWidget {
 public:
  explicit SingleChildScrollView(WidgetRef child, ScrollViewOptions o = {})
      : StatelessWidget(o.key), child(std::move(child)), options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override;
  WidgetRef child;
  ScrollViewOptions options;
};

class ListView : public StatelessWidget {
 public:
  explicit ListView(Widgets children, ScrollViewOptions o = {}, std::optional<double> itemExtent = {});
  static ListView builder(int itemCount, IndexedWidgetBuilder itemBuilder, ScrollViewOptions o = {},
                          std::optional<double> itemExtent = {});
  WidgetRef build(BuildContext&) const override;
  SliverChildBuilder children;
  ScrollViewOptions options;
  std::optional<double> itemExtent;
};

class GridView : public StatelessWidget {
 public:
  GridView(MaxCrossAxisExtentGrid grid, int itemCount, IndexedWidgetBuilder itemBuilder, ScrollViewOptions o = {})
      : StatelessWidget(o.key), grid(grid), children{itemCount, std::move(itemBuilder)}, options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override;
  MaxCrossAxisExtentGrid grid;
  SliverChildBuilder children;
  ScrollViewOptions options;
};

}  // namespace toolkit
