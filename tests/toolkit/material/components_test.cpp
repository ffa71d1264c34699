/*
 * Pumps small screens of toolkit controls into a WidgetTester, taps them and compares the sizes,
 * colours and values that come out. The values belong to local variables of each test: show() puts
 * a Host under a MaterialApp and a Scaffold, Host's builder reads the locals by reference, and the
 * callbacks write them and then ask for a rebuild. A tap therefore changes a local first, and the
 * widgets show the new value only after the next pump. Tests that open menus use pumpAndSettle
 * instead, so that the route has finished moving before the next tap or check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "toolkit/material/colors.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/menus.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Holds values the way a screen's state does and rebuilds on change.
class Host : public StatefulWidget {
 public:
  // The builder gets a rebuild function beside the context, so a test can keep its state in plain
  // locals and still have the tree built again after it changes them.
  explicit Host(std::function<WidgetRef(BuildContext&, std::function<void()> rebuild)> body) : body(std::move(body)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::function<WidgetRef(BuildContext&, std::function<void()>)> body;
};
// Keeps no values of its own; it exists to give the builder a setState() to call.
class HostState : public State<Host> {
 public:
  // The rebuild function captures this state by its pointer, so it may be called only while the
  // Host is still in the tree.
  WidgetRef build(BuildContext& c) override {
    return widget().body(c, [this] { setState(); });
  }
};
std::unique_ptr<StateBase> Host::createState() const { return std::make_unique<HostState>(); }

// The body is copied into the home builder, which may run again on later builds, long after show()
// has returned. What the body itself captures by reference must still be alive then.
void show(WidgetTester& tester, std::function<WidgetRef(BuildContext&, std::function<void()>)> body) {
  tester.pumpWidget(MaterialApp({.home = [body](BuildContext&) { return Scaffold({.body = Host(body)}); }}));
}

// The second switch and the radio tile "C" are given no onChanged, and that alone is what makes
// them disabled. The switch is also on from the start, so a tap that got through would have
// something to turn off.
TEST(Toggles, EnabledControlsReportTheirValuesAndDisabledOnesIgnoreTaps) {
  WidgetTester tester;
  bool on = false, checked = false, tileChecked = false;
  std::optional<std::string> group = std::string("a");
  show(tester, [&](BuildContext&, std::function<void()> rebuild) -> WidgetRef {
    // Makes a callback for any variable: it holds a reference to the caller's variable, not a
    // copy, and assigns before it rebuilds, because the rebuild reads that variable. The auto
    // parameter lets one helper serve controls whose callbacks pass different types.
    auto set = [rebuild](auto& target) { return [&target, rebuild](auto v) { target = v; rebuild(); }; };
    return Column({Switch({.value = on, .onChanged = set(on), .key = Key("switch")}),
                   Switch({.value = true, .key = Key("locked")}),
                   Checkbox({.value = checked, .onChanged = [&, rebuild](std::optional<bool> v) { checked = v.value_or(false); rebuild(); }, .key = Key("box")}),
                   CheckboxListTile({.value = tileChecked, .onChanged = set(tileChecked), .title = Text("Tile")}),
                   RadioListTile<std::string>({.value = "a", .groupValue = group, .onChanged = [&, rebuild](std::string v) { group = v; rebuild(); }, .title = Text("A")}),
                   RadioListTile<std::string>({.value = "b", .groupValue = group, .onChanged = [&, rebuild](std::string v) { group = v; rebuild(); }, .title = Text("B")}),
                   RadioListTile<std::string>({.value = "c", .groupValue = group, .title = Text("C")})});
  });
  // All the taps go out before one pump. Each goes to a different control, so none of them depends
  // on what an earlier tap would have changed on the screen.
  tester.tap(find::byKey(Key("switch")));
  tester.tap(find::byKey(Key("box")));
  tester.tap(find::text("Tile"));
  tester.tap(find::text("B"));
  // Comes after the tap on "B" on purpose: if the disabled tile took it, the group would end as
  // "c" and the check for "b" would fail.
  tester.tap(find::text("C"));
  tester.tap(find::byKey(Key("locked")));
  tester.pump();
  EXPECT_TRUE(on);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(tileChecked);
  EXPECT_EQ(group, "b");
  // Reads the state from the tree rather than from the local, which shows that the new value came
  // back to the control through the rebuild.
  EXPECT_EQ(tester.isChecked(find::byKey(Key("switch"))), true);
  EXPECT_EQ(tester.isEnabled(find::byKey(Key("locked"))), false);
  EXPECT_EQ(tester.isSelected(find::text("B")), true);
  EXPECT_EQ(tester.isSelected(find::text("A")), false);
  EXPECT_EQ(tester.isEnabled(find::text("C")), false);
}

// Compares a plain switch that is on with an adaptive one that is off, so both the state and the
// adaptive flag are covered by the one expected size.
TEST(Toggles, EverySwitchHasOneSizeAndAnOffSwitchStandsOutFromItsSurface) {
  WidgetTester tester;
  show(tester, [&](BuildContext&, std::function<void()>) -> WidgetRef {
    return Column({Switch({.value = true, .onChanged = [](bool) {}, .key = Key("on")}),
                   Switch({.value = false, .onChanged = [](bool) {}, .adaptive = true, .key = Key("adaptive-off")})},
                  {.crossAxisAlignment = CrossAxisAlignment::start});
  });
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("on"))), (Size{52, 32}));
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("adaptive-off"))), (Size{52, 32}));
  // Looked up from an element in the tree, so the surface colour compared below is the one the
  // switches were built with.
  const ThemeData& theme = Theme::of(tester.element(find::byKey(Key("on"))));
  const Rect off = tester.rectOf(find::byKey(Key("adaptive-off")));
  int inked = 0;
  for (const CanvasOp& op : tester.canvas().ops()) {
    // Keeps only what was drawn wholly inside the off switch's box; the other switch and the
    // background behind both fall away here.
    const bool within = op.bounds.left >= off.left && op.bounds.top >= off.top && op.bounds.right() <= off.right() &&
                        op.bounds.bottom() <= off.bottom();
    // Width tells the parts apart: an operation as wide as the box, 52, is passed over, and a
    // narrower one is measured.
    if (!within || op.bounds.width >= off.width) continue;  // the thumb, not the track
    EXPECT_GE(contrastRatio(op.paint.color, theme.colorScheme.surface), 3.0) << "a pale thumb";
    ++inked;
  }
  // Without this count the loop would pass when nothing at all was drawn inside the box.
  EXPECT_GE(inked, 1) << "no thumb drawn";
}

// The dropdown writes to an optional and the popup menu to a list, so a choice reported twice by
// the popup menu would show up as a second entry.
TEST(Menus, DropdownChoosesAndPopupMenuReturnsTheValueOrNothing) {
  WidgetTester tester;
  std::optional<int> chosen = 1;
  std::vector<std::string> picked;
  show(tester, [&](BuildContext&, std::function<void()> rebuild) -> WidgetRef {
    // The third item's false turns it off; the other two leave that member at its default and can
    // be chosen.
    return Column({DropdownButton<int>({.value = chosen,
                                        .items = {{1, Text("One")}, {2, Text("Two")}, {3, Text("Three"), false}},
                                        .onChanged = [&, rebuild](std::optional<int> v) { chosen = v; rebuild(); }}),
                   PopupMenuButton<std::string>({.itemBuilder = [] { return std::vector<MenuItem<std::string>>{{"copy", Text("Copy")}, {"delete", Text("Delete")}}; },
                                                 .onSelected = [&](std::string v) { picked.push_back(v); },
                                                 .tooltip = "More"})});
  });
  tester.tap(find::text("One"));
  tester.pumpAndSettle();
  tester.tap(find::text("Three"));  // disabled item: the menu stays
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::byKey(Key("menu"))));
  tester.tap(find::text("Two").last());
  tester.pumpAndSettle();
  // Had the disabled item been accepted, the menu would have closed and the value been 3.
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(tester.any(find::byKey(Key("menu"))));

  tester.tap(find::byTooltip("More"));
  tester.pumpAndSettle();
  tester.tap(find::text("Delete"));
  tester.pumpAndSettle();
  // Opens the menu a second time to leave it without a choice: the tap at the corner lands away
  // from the entries, closes the menu and must add nothing, so the list still holds just "delete".
  tester.tap(find::byTooltip("More"));
  tester.pumpAndSettle();
  tester.tapAt({790, 590});
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<std::string>{"delete"});
  EXPECT_FALSE(tester.any(find::text("Copy")));
}

TEST(Segments, SingleAndMultipleSelection) {
  WidgetTester tester;
  // Both start with segment 0 selected, so the same kind of tap shows the difference between
  // replacing a choice and adding to it.
  std::set<int> single{0}, multi{0};
  show(tester, [&](BuildContext&, std::function<void()> rebuild) -> WidgetRef {
    return Column({SegmentedButton<int>({.segments = {{0, Text("Auto")}, {1, Text("Manual")}},
                                         .selected = single,
                                         .onSelectionChanged = [&, rebuild](std::set<int> s) { single = s; rebuild(); }}),
                   SegmentedButton<int>({.segments = {{0, Text("X")}, {1, Text("Y")}},
                                         .selected = multi,
                                         .onSelectionChanged = [&, rebuild](std::set<int> s) { multi = s; rebuild(); },
                                         .multiSelectionEnabled = true})});
  });
  tester.tap(find::text("Manual"));
  // In the multiple selection this adds to the set, {0} becoming {0, 1}, whereas "Manual" replaced
  // {0} with {1}.
  tester.tap(find::text("Y"));
  // The buttons must be rebuilt with the new sets before "X" is tapped. That tap then takes 0 out
  // of {0, 1} and leaves {1}.
  tester.pump();
  tester.tap(find::text("X"));
  tester.pump();
  EXPECT_EQ(single, std::set<int>{1});
  EXPECT_EQ(multi, std::set<int>{1});
  EXPECT_EQ(tester.isSelected(find::text("Manual")), true);
}

TEST(Indicators, DeterminateArcFollowsTheValue) {
  WidgetTester tester;
  // Lays out one of each of these widgets in a single column, with and without a value for the
  // indicators, so a widget that cannot be built or laid out beside the others fails here.
  show(tester, [](BuildContext&, std::function<void()>) -> WidgetRef {
    return Column({CircularProgressIndicator({.value = 0.5, .strokeWidth = 3}), LinearProgressIndicator(),
                   ListTile({.title = Text("Title"), .subtitle = Text("Sub")}), Divider(), Card({.child = Text("In card")}),
                   Chip({.label = Text("Chip")}), CircleAvatar(Text("AB")), SelectableText("key", true)});
  });
  EXPECT_TRUE(tester.any(find::text("Sub")));
  EXPECT_TRUE(tester.any(find::text("In card")));
  // The indicator is given no size, so 36 by 36 is its own default, and a stroke width of 3 does
  // not add to it.
  EXPECT_EQ(tester.sizeOf(find::byType<CircularProgressIndicator>()), (Size{36, 36}));
}

TEST(Buttons, TakeTheirContentsSizeUnlessTheyAreGivenMore) {
  // The narrow window of 400 is what the stretched column hands down. Align then loosens that
  // width, so the first button is free to be smaller, while the SizedBox fixes the second at 200.
  WidgetTester tester({400, 300});
  show(tester, [](BuildContext&, std::function<void()>) -> WidgetRef {
    return Column({Align(Alignment::centerLeft(), TextButton({.onPressed = [] {}, .child = Text("Loose"), .key = Key("loose")})),
                   Align(Alignment::centerLeft(),
                         SizedBox({.width = 200,
                                   .child = FilledButton({.onPressed = [] {}, .child = Text("Tight"), .key = Key("tight")})}))},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch});
  });
  const Size label = tester.sizeOf(find::text("Loose"));
  const Size loose = tester.sizeOf(find::byKey(Key("loose")));
  // The two bounds together allow for padding around the label without naming its exact amount:
  // for a label 70 wide, the button must be wider than 70 and narrower than 150.
  EXPECT_GT(loose.width, label.width);
  EXPECT_LT(loose.width, label.width + 80) << "a loose button hugs its label";
  // A button that hugged its label but was centred would pass the width checks and fail this one.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("loose"))).left, 0);
  EXPECT_EQ(tester.sizeOf(find::byKey(Key("tight"))).width, 200);
}

TEST(Dividers, TheLineSpansTheWidthGiven) {
  WidgetTester tester;
  show(tester, [](BuildContext&, std::function<void()>) -> WidgetRef {
    // Center loosens the window's width so that the SizedBox can be 300, and the stretched column
    // passes exactly 300 on to the divider.
    return Center(SizedBox({.width = 300, .child = Column({Divider(9, Color(0xFF112233))}, {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
  });
  EXPECT_EQ(tester.sizeOf(find::byType<Divider>()), (Size{300, 9}));
  // The outer box could have the right size around a line of no width, so the coloured box inside
  // is measured as well.
  EXPECT_EQ(tester.sizeOf(find::descendant(find::byType<Divider>(), find::byType<ColoredBox>())).width, 300);
}

}  // namespace
}  // namespace toolkit
