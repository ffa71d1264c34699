/*
 * Drives a pull-to-refresh list and a button's tooltip with simulated gestures on virtual time.
 * Each test puts one widget on a page, performs a gesture, pumps frames and checks callback counts
 * against what is visible. The refresh test holds the callback's future open itself, so it decides
 * when refreshing ends.
 */
#include <gtest/gtest.h>

#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/refresh_indicator.h"
#include "toolkit/material/tooltip.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

void showBody(WidgetTester& tester, WidgetRef body) {
  tester.pumpWidget(MaterialApp({.home = [body](BuildContext&) { return Scaffold({.body = body}); }}));
}

TEST(RefreshIndicator, PullPastTheTopRefreshesAndTheIndicatorLastsAsLongAsTheFuture) {
  WidgetTester tester;
  // Each refresh replaces the completer, so completing it ends the latest refresh.
  std::optional<Completer<void>> pending;
  int refreshes = 0;
  showBody(tester, RefreshIndicator({.child = ListView({Text("Row 1"), Text("Row 2")}, {.alwaysScrollable = true}),
                                     .onRefresh = [&] {
                                       ++refreshes;
                                       pending.emplace();
                                       return pending->future();
                                     }}));
  const Finder indicator = find::byKey(Key("refresh-indicator"));
  // A pull of 40 stays under the trigger distance, while the 200 used below passes it.
  tester.drag(find::text("Row 1"), {0, 40});
  tester.pump();
  EXPECT_EQ(refreshes, 0) << "a short pull";
  EXPECT_FALSE(tester.any(indicator));

  tester.drag(find::text("Row 1"), {0, 200});
  tester.pump();
  EXPECT_EQ(refreshes, 1);
  // Five seconds with the future still open show that no timer hides the indicator.
  tester.pump(std::chrono::seconds(5));
  EXPECT_TRUE(tester.any(indicator)) << "still refreshing";
  tester.drag(find::text("Row 1"), {0, 200});
  tester.pump();
  EXPECT_EQ(refreshes, 1) << "no second refresh while one runs";

  pending->complete();
  // Completion is given two frames to reach the tree before the indicator is looked for.
  tester.pump();
  tester.pump();
  EXPECT_FALSE(tester.any(indicator));
  EXPECT_FALSE(tester.state<RefreshIndicatorState>(find::byType<RefreshIndicator>()).refreshing());
}

TEST(Tooltip, LongPressShowsTheBubbleForAWhileAndTapsStillPress) {
  WidgetTester tester;
  int presses = 0;
  // The tooltip text is not on the page at first, so finding "Refresh" later means the bubble is
  // showing.
  showBody(tester, Center(IconButton({.icon = Icons::refresh, .onPressed = [&] { ++presses; }, .tooltip = "Refresh"})));
  EXPECT_FALSE(tester.any(find::text("Refresh")));
  tester.longPress(find::byTooltip("Refresh"));
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("Refresh")));
  EXPECT_EQ(presses, 0) << "a long press is not a press";
  Rect bubble = tester.rectOf(find::byKey(Key("tooltip-bubble")));
  EXPECT_GE(bubble.top, tester.rectOf(find::byTooltip("Refresh")).bottom()) << "drawn under the button";
  // Advancing by the full show duration is enough to remove the bubble.
  tester.pump(kTooltipShowDuration);
  EXPECT_FALSE(tester.any(find::text("Refresh")));
  tester.tap(find::byTooltip("Refresh"));
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace toolkit
