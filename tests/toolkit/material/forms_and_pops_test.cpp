/*
 * Checks how pages, app bars, form fields and taps behave when one widget depends on another
 * around it: a back request that waits for the page's answer, a title that shares the bar with
 * buttons, a field that reports to its form, and a disabled control inside a tappable parent.
 * Pages are pushed through a navigator found from a saved context, and the futures they return are
 * left to run while the test goes on. For that reason pumpAndSettle follows each push, pop or
 * answer before the tree is looked at. The last test reads the recorded canvas to tell drawn icons
 * from icons made of text.
 */
#include <gtest/gtest.h>

#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/menus.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// The Builder gives the body a context below the app and the scaffold, so that Navigator::of and
// the like can find them from it.
void showBody(WidgetTester& tester, std::function<WidgetRef(BuildContext&)> body) {
  tester.pumpWidget(MaterialApp({.home = [body](BuildContext&) { return Scaffold({.body = Builder(body)}); }}));
}

// A page whose back requests wait for an answer that the test gives.
struct Guard {
  // Empty until the first question. Each question replaces the completer, so an answer goes to the
  // latest one only.
  std::optional<Completer<bool>> pending;
  int asked = 0;
  // Hands out a future that stays open until the test completes it, which lets the test look at
  // the time between the request and the answer.
  Future<bool> ask() {
    ++asked;
    pending.emplace();
    return pending->future();
  }
};

TEST(WillPop, BackRequestsAskThePageFirstAndMaybePopReportsTheOutcome) {
  WidgetTester tester;
  Guard guard;
  // Two layers: the outer one is filled when the push returns, the inner one holds what the page
  // was popped with. An empty outer value means that the page has not been popped yet.
  std::optional<std::optional<std::string>> result;
  // A coroutine lambda reads its captures from the lambda object itself, so it is kept in a named
  // local that is still there when the co_await resumes.
  auto open = [&](BuildContext& c) -> Future<void> {
    auto page = std::make_shared<PageRoute>([&guard](BuildContext&) {
      return WillPopScope({.onWillPop = [&guard] { return guard.ask(); }, .child = Text("Editor")});
    });
    // Resumes only when the page is popped, which in this test happens after the second question
    // is answered.
    result = co_await Navigator::of(c).push<std::string>(page);
  };
  showBody(tester, [&](BuildContext& c) -> WidgetRef {
    // The context is captured by pointer, as the click comes after this builder has returned.
    return TextButton({.onPressed = [&, ctx = &c] { unawaited(open(*ctx)); }, .child = Text("Open")});
  });
  tester.tap(find::text("Open"));
  tester.pumpAndSettle();

  // True although no answer has been given: the request counts as taken as soon as the page is
  // asked.
  EXPECT_TRUE(tester.back()) << "taken while the page decides";
  ASSERT_TRUE(guard.pending);
  // A false answer keeps the page, and the push above stays unfinished.
  guard.pending->complete(false);
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Editor"))) << "kept by its answer";

  // Fetched while the editor is still there to look it up from. The navigator itself stays when
  // the editor goes, so it can be used again for the first page.
  NavigatorState& nav = Navigator::of(tester.element(find::text("Editor")));
  bool outcome = false;
  auto ask = [&]() -> Future<void> { outcome = co_await nav.maybePop(std::string("saved")); };
  // Starts the request, which must have asked the guard by the next line: the completer from the
  // back request is already used, and only a new question puts a fresh one in its place.
  unawaited(ask());
  guard.pending->complete(true);
  tester.pumpAndSettle();
  EXPECT_TRUE(outcome);
  EXPECT_FALSE(tester.any(find::text("Editor")));
  // The value given to maybePop travels through the pop to the coroutine that pushed the page.
  EXPECT_EQ(result, std::optional<std::string>("saved"));
  // One question from back() and one from maybePop.
  EXPECT_EQ(guard.asked, 2);

  // With nothing above the first page, maybePop has nothing to do and back is not taken.
  bool rootOutcome = true;
  // The variable begins as true, so the false expected below can only have come from maybePop.
  auto askRoot = [&]() -> Future<void> { rootOutcome = co_await nav.maybePop(); };
  unawaited(askRoot());
  tester.pumpAndSettle();
  EXPECT_FALSE(rootOutcome);
  EXPECT_FALSE(tester.back());
}

TEST(AppBars, APageAboveAnotherGetsABackButtonThatPopsIt) {
  WidgetTester tester;
  // Filled in when the body is built. The home page stays under the pages pushed later, so its
  // context keeps serving for each push.
  BuildContext* home = nullptr;
  tester.pumpWidget(MaterialApp({.home = [&](BuildContext&) {
    return Scaffold({.appBar = AppBar({.title = Text("Home")}), .body = Builder([&](BuildContext& c) -> WidgetRef {
                       home = &c;
                       return Text("Home body");
                     })});
  }}));
  EXPECT_FALSE(tester.any(find::byKey(Key("app-bar-back")))) << "nothing to go back to";
  // The options are captured by value because the route builds its page later, when the argument
  // is gone.
  auto page = [](AppBarOptions bar) {
    return std::make_shared<PageRoute>([bar](BuildContext&) { return Scaffold({.appBar = AppBar(bar), .body = Text("Page")}); });
  };
  unawaited(Navigator::of(*home).pushRoute(page({.title = Text("Details")})));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.any(find::byTooltip("Back")));
  tester.tap(find::byKey(Key("app-bar-back")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::text("Page")));
  EXPECT_TRUE(tester.any(find::text("Home body")));

  // A leading widget of its own, or none asked for: no back button.
  unawaited(Navigator::of(*home).pushRoute(page({.leading = Text("Own"), .title = Text("A")})));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::byKey(Key("app-bar-back"))));
  // Pushed on top of page "A", which has no back button either, so whichever of the pages the
  // finder looks through, a match would be wrong.
  unawaited(Navigator::of(*home).pushRoute(page({.title = Text("B"), .automaticallyImplyLeading = false})));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::byKey(Key("app-bar-back"))));
}

TEST(AppBars, TheTitleIsCentredOnTheWholeBarAndALongOneShrinksThenTakesTwoLines) {
  // With a window 450 wide, the middle that the titles are measured against is 225.
  WidgetTester tester({450, 600});
  BuildContext* home = nullptr;
  tester.pumpWidget(MaterialApp({.home = [&](BuildContext&) {
    return Scaffold({.appBar = AppBar({.title = Text("Home")}), .body = Builder([&](BuildContext& c) -> WidgetRef {
                       home = &c;
                       return Text("Home body");
                     })});
  }}));
  EXPECT_NEAR(tester.centerOf(find::text("Home")).dx, 225, 0.5) << "nothing beside it";
  // Pages are never popped here, so they pile up and each one after the first has a page to go
  // back to. Each title is different, which keeps the finders from matching an older page.
  auto open = [&](AppBarOptions bar) {
    unawaited(Navigator::of(*home).pushRoute(
        std::make_shared<PageRoute>([bar](BuildContext&) { return Scaffold({.appBar = AppBar(bar), .body = Text("Page")}); })));
    tester.pumpAndSettle();
  };
  // Gives the laid-out text behind a title, with its font size and lines. It returns a reference
  // and so has no empty value to give; a title without a paragraph throws and fails the test. Read
  // the result before the next open().
  auto paragraphOf = [&](const std::string& title) -> const TextLayout& {
    auto* paragraph = dynamic_cast<RenderParagraph*>(tester.element(find::text(title)).renderObject());
    if (paragraph == nullptr) throw std::logic_error("no paragraph for " + title);
    return paragraph->textLayout();
  };

  // The back button on the left and actions on the right of other widths leave it in the middle.
  open({.title = Text("Support")});
  ASSERT_TRUE(tester.any(find::byKey(Key("app-bar-back"))));
  EXPECT_NEAR(tester.centerOf(find::text("Support")).dx, 225, 0.5);
  open({.title = Text("Wide"), .actions = {SizedBox::width(120)}});
  EXPECT_NEAR(tester.centerOf(find::text("Wide")).dx, 225, 0.5);
  // Where the middle is too narrow, it keeps clear of the actions.
  open({.title = Text("A title of twelve"), .actions = {SizedBox::width(150)}});
  // The right edge may reach 280.5 at most: 450 less 4, 150 for the actions and 16, plus half a
  // pixel of tolerance.
  EXPECT_LE(tester.rectOf(find::text("A title of twelve")).right(), 450 - 4 - 150 - 16 + 0.5);

  // Every code point is one em wide: 20 at 22 px do not fit beside the back button; at 18 px they do.
  open({.title = Text("Terms of the service")});
  // The title has 20 characters, so it takes 440 px at size 22 and 360 px at size 18.
  EXPECT_EQ(paragraphOf("Terms of the service").style.fontSize, 18);
  EXPECT_EQ(paragraphOf("Terms of the service").lines.size(), 1u);
  // Too long for one line even at four fifths of the size: two lines at that size, nothing cut.
  open({.title = Text("User agreement for the public offer")});
  const TextLayout& twoLines = paragraphOf("User agreement for the public offer");
  // Four fifths of 22 is 17.6. At that size the 35 characters need 616 px, more than the whole
  // window, so the title has to break.
  EXPECT_NEAR(twoLines.style.fontSize, 22 * 0.8, 1e-9);
  ASSERT_EQ(twoLines.lines.size(), 2u);
  // The break falls between words: 18 characters, about 317 px, on the first line and 16, about
  // 282 px, on the second.
  EXPECT_EQ(twoLines.lines[0].text, "User agreement for");
  EXPECT_EQ(twoLines.lines[1].text, "the public offer");
  EXPECT_LE(tester.sizeOf(find::text("User agreement for the public offer")).height, 56);
  // Longer still: the second line is cut.
  open({.title = Text("A user agreement that is longer than any two lines of the bar could ever hold")});
  const TextLayout& cut = paragraphOf("A user agreement that is longer than any two lines of the bar could ever hold");
  ASSERT_EQ(cut.lines.size(), 2u);
  // The number of lines stays at two and the ellipsis stands for the rest.
  EXPECT_TRUE(cut.lines[1].text.ends_with(kEllipsis));
}

TEST(Forms, DropdownFieldShowsItsValidatorTextUntilAValidChoice) {
  WidgetTester tester;
  std::optional<std::string> chosen;
  FormState* form = nullptr;
  showBody(tester, [&](BuildContext&) -> WidgetRef {
    // The Builder sits below the Form because maybeOf searches upwards from the context it is
    // given; the context outside would not find this form.
    return Form(Builder([&](BuildContext& fc) -> WidgetRef {
      form = Form::maybeOf(fc);
      // The field is given no value, and onChanged only records the choice without a rebuild. The
      // choice that validate() sees later is thus held by the field itself.
      return DropdownButtonFormField<std::string>(
          {.items = {{"name", Text("Process name")}, {"path", Text("Executable path")}},
           .onChanged = [&](std::optional<std::string> v) { chosen = v; },
           .hint = Text("Pick one"),
           .labelText = "Match by",
           .validator = [](const std::optional<std::string>& v) -> std::optional<std::string> {
             // An empty optional means nothing chosen and gives the message; returning nullopt
             // means the value is accepted.
             if (!v) return "Choose a type";
             return std::nullopt;
           }});
    }));
  });
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->validate());
  // The message is part of the tree only after this frame, although validate() has already
  // returned its answer.
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("Choose a type")));
  EXPECT_TRUE(tester.any(find::text("Match by")));

  // With nothing chosen, the hint is what the closed field shows, so it serves as the place to
  // tap.
  tester.tap(find::text("Pick one"));
  tester.pumpAndSettle();
  tester.tap(find::text("Executable path"));
  tester.pumpAndSettle();
  EXPECT_EQ(chosen, "path");
  EXPECT_FALSE(tester.any(find::text("Choose a type"))) << "a choice checks again";
  EXPECT_TRUE(form->validate());
  form->reset();
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("Pick one"))) << "reset goes back to the widget's value";
}

TEST(Taps, DisabledControlsInsideATappableParentKeepTheirTaps) {
  WidgetTester tester;
  // Separate counters, since one parent must not get the taps and the other must.
  int tileTaps = 0, passedTaps = 0;
  showBody(tester, [&](BuildContext&) -> WidgetRef {
    // Neither the switch nor the icon button has a callback, so both are disabled, while the tiles
    // around them can be tapped.
    return Column({ListTile({.title = Text("Tile"),
                             .trailing = Switch({.value = true, .key = Key("off-switch")}),
                             .onTap = [&] { ++tileTaps; }}),
                   ListTile({.title = Text("Icons"),
                             .trailing = IconButton({.icon = Icons::refresh, .tooltip = "Refresh"}),
                             .onTap = [&] { ++tileTaps; }}),
                   GestureDetector({.onTap = [&] { ++passedTaps; },
                                    .behavior = HitTestBehavior::opaque,
                                    .child = tappable({}, Text("Pass-through"), {}, DisabledTaps::passToParent)})});
  });
  tester.tap(find::byKey(Key("off-switch")));
  EXPECT_EQ(tileTaps, 0) << "the disabled switch swallows its tap";
  tester.tap(find::byTooltip("Refresh"));
  EXPECT_EQ(tileTaps, 0) << "so does the disabled button";
  // Shows that the tile does react elsewhere; otherwise the zeros above would prove nothing.
  tester.tap(find::text("Tile"));
  EXPECT_EQ(tileTaps, 1);
  // The inner control is disabled too, but asks for its taps to be passed on, so the detector
  // around it counts this one.
  tester.tap(find::text("Pass-through"));
  EXPECT_EQ(passedTaps, 1);
}

TEST(Icons, IconWidgetsPaintTheVectorGlyphs) {
  WidgetTester tester;
  showBody(tester, [](BuildContext&) -> WidgetRef {
    // One icon from the toolkit's own set and one that names a font, to compare the two ways of
    // drawing.
    return Row({Icon(Icons::sun, 30.0, Color(0xFF123456)), Icon(IconData{0x41, "SomeFont", "letter"}, 20.0)});
  });
  EXPECT_EQ(tester.sizeOf(find::byIcon(Icons::sun)), (Size{30, 30}));
  bool drewCircle = false, drewLetter = false;
  for (const auto& op : tester.canvas().ops()) {
    // The colour ties the circle to the sun icon, which is the only widget here given it.
    if (op.kind == CanvasOpKind::circle && op.paint.color == Color(0xFF123456)) drewCircle = true;
    // Code point 0x41 is the letter "A", so the font icon must arrive on the canvas as that text.
    if (op.kind == CanvasOpKind::text && op.text == "A") drewLetter = true;
  }
  EXPECT_TRUE(drewCircle) << "the sun's disc";
  EXPECT_TRUE(drewLetter) << "font icons stay text";
}

}  // namespace
}  // namespace toolkit
