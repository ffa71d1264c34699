/*
 * Checks which state objects live on when a new widget tree is pumped over an old one. The state
 * of Counter writes its life events to a log owned by the fixture, so cases can compare their
 * exact order as well as the texts shown. Further cases reach a mounted widget through a global
 * key and count the rebuilds that an inherited value causes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// CounterState writes through this pointer without a null check, so Counter needs a case on
// ElementTest, which sets it. The testers are locals of the case bodies and are gone before
// TearDown() clears it.
std::vector<std::string>* g_log = nullptr;

class Counter : public StatefulWidget {
 public:
  explicit Counter(std::string label, Key key = {}) : StatefulWidget(std::move(key)), label(std::move(label)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::string label;
};

class CounterState : public State<Counter> {
 public:
  void initState() override { g_log->push_back("init " + widget().label); }
  // widget() already returns the new widget here; the old one is reachable only through the
  // argument.
  void didUpdateWidget(const Counter& old) override { g_log->push_back("update " + old.label + "->" + widget().label); }
  void dispose() override { g_log->push_back("dispose " + widget().label); }
  WidgetRef build(BuildContext&) override { return Text(widget().label + ":" + std::to_string(count)); }
  int count = 0;
};

// Defined after CounterState because make_unique needs the complete class, while CounterState in
// turn names Counter as its base's argument.
std::unique_ptr<StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

class Other : public StatelessWidget {
 public:
  WidgetRef build(BuildContext&) const override { return Text("other"); }
};

class ElementTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log; }
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
};

TEST_F(ElementTest, StateSurvivesRebuildsAndFollowsItsKey) {
  WidgetTester tester;
  tester.pumpWidget(Column({Counter("a", Key("a")), Counter("b", Key("b"))}));
  tester.state<CounterState>(find::byKey(Key("a"))).count = 5;
  // Writing `count` alone schedules nothing; setState() requests the rebuild that the next pump
  // carries out.
  tester.state<CounterState>(find::byKey(Key("a"))).setState();
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("a:5")));

  // Swapped order: the states move with their keys.
  tester.pumpWidget(Column({Counter("b", Key("b")), Counter("a", Key("a"))}));
  EXPECT_TRUE(tester.any(find::text("a:5")));
  EXPECT_LT(tester.rectOf(find::text("b:0")).top, tester.rectOf(find::text("a:5")).top);
  EXPECT_EQ(log, (std::vector<std::string>{"init a", "init b", "update b->b", "update a->a"}));

  // Another key at the same place: a new state.
  tester.pumpWidget(Column({Counter("b", Key("b")), Counter("a", Key("a2"))}));
  EXPECT_TRUE(tester.any(find::text("a:0")));
  // The new state is set up before the old one is disposed. Both log the label a, as only the key
  // differs.
  EXPECT_EQ(log[log.size() - 2], "init a");
  EXPECT_EQ(log.back(), "dispose a");
}

TEST_F(ElementTest, TypeChangeDropsTheStateAndUnkeyedMatchByPosition) {
  WidgetTester tester;
  tester.pumpWidget(Center(Counter("x")));
  tester.state<CounterState>(find::byType<Counter>()).count = 3;
  tester.pumpWidget(Center(Counter("y")));  // same type, no key: kept and updated
  EXPECT_EQ(tester.state<CounterState>(find::byType<Counter>()).count, 3);
  tester.pumpWidget(Center(Other()));
  EXPECT_EQ(tester.count(find::byType<Counter>()), 0);
  tester.pumpWidget(Center(Counter("z")));
  EXPECT_EQ(tester.state<CounterState>(find::byType<Counter>()).count, 0);
  // The kept state is disposed as y because its widget was replaced by the update. No "dispose z"
  // appears, since the tester is still alive at this point.
  EXPECT_EQ(log, (std::vector<std::string>{"init x", "update x->y", "dispose y", "init z"}));
}

TEST_F(ElementTest, GlobalKeyReachesStateAndSizeWhileMounted) {
  WidgetTester tester;
  GlobalKey key("counter");
  tester.pumpWidget(Align(Alignment::topLeft(), SizedBox({120.0, 30.0, Counter("g", key)})));
  ASSERT_NE(key.currentState<CounterState>(), nullptr);
  EXPECT_EQ(key.currentState<CounterState>()->widget().label, "g");
  EXPECT_EQ(key.currentSize(), (Size{120, 30}));
  // Taking the counter out of the tree must empty the key, so that it never hands out a state that
  // is gone.
  tester.pumpWidget(SizedBox());
  EXPECT_EQ(key.currentState<CounterState>(), nullptr);
  EXPECT_FALSE(key.currentSize().has_value());
}

struct Theme {
  std::string name;
  bool operator==(const Theme&) const = default;
};

TEST_F(ElementTest, InheritedValueRebuildsOnlyItsDependents) {
  WidgetTester tester;
  int dependentBuilds = 0, otherBuilds = 0;
  WidgetRef dependent = Builder([&](BuildContext& c) {
    ++dependentBuilds;
    const Theme* t = InheritedValue<Theme>::maybeOf(c);
    return Text(t ? t->name : "none");
  });
  WidgetRef other = Builder([&](BuildContext&) {
    ++otherBuilds;
    return Text("static");
  });
  // The same column object goes into each pump, so only the inherited value can cause a rebuild.
  // The dependent builds once for light, once for dark and not again for an equal dark.
  WidgetRef column = Column({dependent, other});
  tester.pumpWidget(InheritedValue<Theme>(Theme{"light"}, column));
  tester.pumpWidget(InheritedValue<Theme>(Theme{"dark"}, column));
  EXPECT_TRUE(tester.any(find::text("dark")));
  EXPECT_EQ(dependentBuilds, 2);
  EXPECT_EQ(otherBuilds, 1);
  tester.pumpWidget(InheritedValue<Theme>(Theme{"dark"}, column));
  EXPECT_EQ(dependentBuilds, 2);
}

}  // namespace
}  // namespace toolkit
