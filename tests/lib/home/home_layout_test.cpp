// Where the home tab's parts stand at the window's size: the ping-all button's text and the
// empty state beside the floating add button.
#include <gtest/gtest.h>

#include "lib/ui/screens/home_connect_button.h"
#include "lib/ui/screens/home_status_card.h"
#include "tests/lib/home/home_app.h"
#include "toolkit/rendering/render_basic.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Key;
using toolkit::Rect;
using toolkit::find::byKey;
using toolkit::find::byType;
using toolkit::find::descendant;
using toolkit::find::text;

constexpr char kPingAllRussian[] = "Проверить пинг всех серверов";

bool inside(const Rect& inner, const Rect& outer) {
  constexpr double kSlack = 0.01;
  return inner.left >= outer.left - kSlack && inner.right() <= outer.right() + kSlack && inner.top >= outer.top - kSlack &&
         inner.bottom() <= outer.bottom() + kSlack;
}

TEST(HomeLayout, ThePingAllTextWrapsCentredWithinItsButtonOnAtMostTwoLines) {
  // Every character is one em wide here: the Russian text needs two lines in the widest button
  // (the hero column is at most 560 px wide), and more than two in a narrow window.
  struct Case {
    const char* language;
    const char* label;
    double width;
    size_t lines;
    bool cut;
  };
  const Case cases[] = {
      {"en", "Ping all servers", 1140, 1, false},
      {"ru", kPingAllRussian, 1140, 2, false},
      {"ru", kPingAllRussian, 600, 2, false},
      {"ru", kPingAllRussian, 360, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(int(c.width)));
    FixtureWorld world;
    world.platformLocale = {c.language, c.language == std::string("ru") ? "RU" : "US"};
    fixtures::applyFixtureState(world, "home-grid");
    HomeApp app(world);
    app.tester.setSurfaceSize({c.width, 1400});
    app.tester.pump();
    const auto label = descendant(byKey(Key("home-ping-all")), text(c.label));
    ASSERT_EQ(app.tester.count(label), 1);
    auto* paragraph = dynamic_cast<toolkit::RenderParagraph*>(app.tester.element(label).renderObject());
    ASSERT_NE(paragraph, nullptr);
    const toolkit::TextLayout& layout = paragraph->textLayout();
    EXPECT_EQ(layout.lines.size(), c.lines);
    EXPECT_EQ(layout.didExceedMaxLines, c.cut);
    if (c.cut) EXPECT_NE(layout.lines.back().text.find(toolkit::kEllipsis), std::string::npos);
    const Rect button = app.tester.rectOf(byKey(Key("home-ping-all")));
    const Rect drawn = app.tester.rectOf(label);
    EXPECT_TRUE(inside(drawn, button)) << "the text runs out of its button";
    for (const toolkit::TextLine& line : layout.lines) EXPECT_LE(line.width, drawn.width + 0.01);
    EXPECT_NEAR(drawn.center().dx, button.center().dx, 16) << "centred with its icon in the button";
    EXPECT_TRUE(inside(app.tester.rectOf(byKey(Key("home-server-tools"))), Rect{0, 0, c.width, 1400}));
  }
}

// The add button has a band of its own beneath the list, so the tools row keeps no room for it:
// the ping-all button reaches the row's end, with room for its text on one line where the
// window has it.
TEST(HomeLayout, ThePingAllButtonTakesTheRestOfTheToolsRow) {
  for (const double width : {450.0, 800.0}) {
    SCOPED_TRACE(width);
    FixtureWorld world;
    world.platformLocale = {"ru", "RU"};
    fixtures::applyFixtureState(world, "home-grid");
    HomeApp app(world);
    app.tester.setSurfaceSize({width, 700});
    app.tester.pump();
    const Rect tools = app.tester.rectOf(byKey(Key("home-server-tools")));
    const Rect button = app.tester.rectOf(byKey(Key("home-ping-all")));
    EXPECT_NEAR(button.right(), tools.right(), 0.5);
  }
}

TEST(HomeLayout, TheEmptyStateFillsTheRestOfTheViewAndItsButtonsClearTheAddButton) {
  struct Case {
    double height;
    bool scrolls;
  };
  // A tall window holds the hero and the empty state; a short one scrolls to the end.
  for (const Case c : {Case{1400, false}, Case{700, true}}) {
    SCOPED_TRACE(c.height);
    FixtureWorld world;
    world.platformLocale = {"ru", "RU"};
    fixtures::applyFixtureState(world, "returning");
    HomeApp app(world);
    app.tester.setSurfaceSize({450, c.height});
    app.tester.pump();
    app.tester.scrollWheel(byKey(Key("home-scroll")), {0, 100000});
    app.tester.pump();
    const Rect view = app.tester.rectOf(byKey(Key("home-scroll")));
    const Rect add = app.tester.rectOf(byKey(Key("home-add")));
    const Rect empty = app.tester.rectOf(byKey(Key("home-empty")));
    for (const char* key : {"home-empty-subscription", "home-empty-config"}) {
      const Rect button = app.tester.rectOf(byKey(Key(key)));
      EXPECT_FALSE(button.overlaps(add)) << key << " lies under the add button";
      EXPECT_LE(button.bottom(), add.top) << key;
    }
    EXPECT_EQ(app.tester.rectOf(byKey(Key("connect-button"))).top < view.top, c.scrolls);
    if (!c.scrolls) {
      // Centred between the hero column and the padding at the view's foot, which ends above
      // the add button.
      const Rect smart = app.tester.rectOf(byType<SmartConnectRow>());
      EXPECT_NEAR(empty.center().dy, (smart.bottom() + 4 + view.bottom() - 16) / 2, 1);
      EXPECT_LE(view.bottom(), add.top);
    }
  }
}

// The connect button's glow: one radial gradient of many stops that fades out smoothly, painted
// before (beneath) the subscription card above the button.
TEST(HomeLayout, TheConnectGlowIsASmoothHaloBeneathTheCardsAroundIt) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  HomeApp app(world);
  app.tester.setSurfaceSize({450, 1400});
  app.tester.pump();
  const Rect orb = app.tester.rectOf(byKey(Key("connect-orb")));
  const Rect card = app.tester.rectOf(byType<SubscriptionStatusBar>());
  const auto& ops = app.tester.canvas().ops();
  std::optional<size_t> glow, cardFill;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (!glow && ops[i].kind == toolkit::CanvasOpKind::circle && ops[i].paint.radialGradient) glow = i;
    if (!cardFill && ops[i].kind == toolkit::CanvasOpKind::rrect && ops[i].paint.style == toolkit::PaintStyle::fill &&
        std::abs(ops[i].bounds.top - card.top) < 0.5 && std::abs(ops[i].bounds.height - card.height) < 0.5)
      cardFill = i;
  }
  ASSERT_TRUE(glow) << "no radial glow";
  ASSERT_TRUE(cardFill) << "the subscription card is not drawn";
  EXPECT_LT(*glow, *cardFill) << "the glow is painted over the card";
  const toolkit::CanvasOp& halo = ops[*glow];
  EXPECT_NEAR(halo.bounds.center().dx, orb.center().dx, 0.5);
  EXPECT_NEAR(halo.bounds.center().dy, orb.center().dy, 0.5);
  EXPECT_GT(halo.bounds.width, orb.width + 100) << "it reaches well beyond the orb";
  // Many small steps down to nothing, none of them a visible band.
  const toolkit::RadialGradient& gradient = *halo.paint.radialGradient;
  ASSERT_GE(gradient.colors.size(), 16u);
  ASSERT_EQ(gradient.stops.size(), gradient.colors.size());
  EXPECT_EQ(gradient.colors.back().alpha(), 0);
  for (size_t i = 1; i < gradient.colors.size(); ++i) {
    EXPECT_LE(gradient.colors[i].alpha(), gradient.colors[i - 1].alpha());
    EXPECT_LE(gradient.colors[i - 1].alpha() - gradient.colors[i].alpha(), 20) << "a step at stop " << i;
    EXPECT_GE(gradient.stops[i], gradient.stops[i - 1]);
  }
  for (const auto& op : ops) EXPECT_FALSE(op.kind == toolkit::CanvasOpKind::shadow && op.shadow.blurRadius >= 40) << "a banded shadow";
}

TEST(HomeLayout, AtRestTheAddButtonCoversNoControl) {
  struct Case {
    const char* name;
    const char* state;
    bool connected;
    double width;
    std::vector<std::string> controls;
  };
  const Case cases[] = {
      {"the empty tab", "returning", false, 450, {"home-empty-subscription", "home-empty-config"}},
      {"connected, narrow", "home-grid", true, 450, {"home-ping-all", "home-sort"}},
      {"connected, wide", "home-grid", true, 800, {"home-ping-all", "home-sort"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureWorld world;
    world.platformLocale = {"ru", "RU"};
    fixtures::applyFixtureState(world, c.state);
    HomeApp app(world);
    app.run(std::chrono::seconds(4));  // the start's messages are gone: the button is at rest
    if (c.connected) {
      auto connected = app.xray().connectToServer(app.xray().configs().front(), "n", "s", "r");
      app.run(std::chrono::seconds(1));
      ASSERT_EQ(app.connectLabel(), "Отключиться");
    }
    app.tester.setSurfaceSize({c.width, 700});
    app.tester.pump();
    const Rect add = app.tester.rectOf(byKey(Key("home-add")));
    const Rect view = app.tester.rectOf(byKey(Key("home-scroll")));
    for (const std::string& key : c.controls) {
      const Rect shown = app.tester.rectOf(byKey(Key(key))).intersect(view);
      EXPECT_FALSE(shown.height > 0 && shown.overlaps(add)) << key << " lies under the add button";
    }
  }
}

}  // namespace
}  // namespace app::testing
