// The home tab's own components on the headless tester: emoji text, the self-scrolling label,
// the status card and the tile's texts.
#include <gtest/gtest.h>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/presentation/protocol_visuals.h"
#include "lib/ui/screens/home_status_card.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/auto_marquee.h"
#include "lib/ui/widgets/emoji_text.h"
#include "lib/ui/widgets/server_grid_item.h"
#include "tests/lib/fixtures/flag_images.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/images.h"
#include "toolkit/material/material_app.h"
#include "toolkit/rendering/render_repaint_boundary.h"
#include "toolkit/testing/widget_tester.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using toolkit::Key;
using toolkit::WidgetTester;
using toolkit::find::byKey;
using toolkit::find::byType;

// Macros rather than constants, because the tests join them with neighbouring literals at compile
// time: DE US is one string of two flags, and DE " Berlin" is a flag followed by plain text.
#define DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
#define US "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"

// Widgets and the in-memory fetch must be given the same base, or the fetch has no answer for the
// flag's address. The second half of the image cache test relies on exactly that mismatch.
constexpr char kService[] = "https://emoji.quorvel.test";

// Wraps a component in the application's frame.
void show(WidgetTester& tester, toolkit::WidgetRef child, toolkit::Locale locale = {"en", ""}) {
  tester.pumpWidget(toolkit::MaterialApp({.theme = AppTheme::lightTheme(),
                                          .locale = locale,
                                          .supportedLocales = {{"en", ""}, {"ru", ""}},
                                          .localizationsDelegates = {AppLocalizations::delegate()},
                                          .home = [child](toolkit::BuildContext&) -> toolkit::WidgetRef {
                                            // The builder keeps its own copy of the child
                                            // reference, so it does not depend on the parameter
                                            // once show has returned.
                                            return toolkit::Center(child);
                                          }}));
}

// A component alone: each call puts a new one in place.
void mount(WidgetTester& tester, toolkit::WidgetRef child) { tester.pumpWidget(toolkit::Center(child)); }

// Everything but the size keeps its default, so the font size alone sets the widths the label
// tests count on: at size 10, ten code points measure 100 px.
toolkit::TextStyle sized(double size) {
  toolkit::TextStyle style;
  style.fontSize = size;
  return style;
}

// ---- Emoji text ---------------------------------------------------------------------------

TEST(EmojiTextSpans, PlainTextStaysOnePlainSpanAndEmojiGetTheEmojiFonts) {
  const toolkit::TextStyle base = sized(16);
  const auto plain = EmojiText("Frankfurt", base).buildSpans();
  // The size is asserted, not merely expected, because the next lines index the vector and would
  // read outside it if it were empty.
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].text, "Frankfurt");
  EXPECT_EQ(plain[0].style, base);

  const auto rocket = EmojiText("\xF0\x9F\x9A\x80", base).buildSpans();
  ASSERT_EQ(rocket.size(), 1u);
  EXPECT_FALSE(rocket[0].widget);
  EXPECT_EQ(rocket[0].style->fontFamily, "Segoe UI Emoji");
  EXPECT_EQ(rocket[0].style->fontSize, 16);

  // This symbol is written as two code points, and both have to stay in the same span; a split
  // between them would give two spans here.
  const auto heart = EmojiText("\xE2\x9D\xA4\xEF\xB8\x8F", base).buildSpans();
  ASSERT_EQ(heart.size(), 1u);
  EXPECT_EQ(heart[0].text, "\xE2\x9D\xA4\xEF\xB8\x8F");

  // An empty text still yields one span with an empty string, not an empty list, so a caller can
  // count on a first span.
  const auto empty = EmojiText("", base).buildSpans();
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].text, "");
}

TEST(EmojiTextSpans, FlagsAreImagesOfTheFontSizeTimesOnePointOhFiveAtTheServicesAddress) {
  const auto two = EmojiText(DE US, sized(32), {.serviceBase = kService}).buildSpans();
  ASSERT_EQ(two.size(), 2u) << "no plain span between two flags";
  // The cast gives null both for a span without a widget and for a widget of another type, so the
  // assertion below has to come before either pointer is used.
  const auto* first = dynamic_cast<const FlagImage*>(two[0].widget.get());
  const auto* second = dynamic_cast<const FlagImage*>(two[1].widget.get());
  ASSERT_TRUE(first && second);
  // 32 * 1.05 = 33.6. The tolerance is there because 1.05 has no exact binary form.
  EXPECT_NEAR(first->size, 33.6, 1e-9);
  // The file name is made of the flag's two code points in lowercase hex, joined by a hyphen.
  EXPECT_EQ(second->url, std::string(kService) + "/ajax/libs/twemoji/14.0.2/72x72/1f1fa-1f1f8.png");

  toolkit::TextStyle unsized;  // the default size, 14
  const auto one = EmojiText(DE " Berlin", unsized, {.serviceBase = kService}).buildSpans();
  ASSERT_EQ(one.size(), 2u);
  // With no size set in the style, the factor applies to the default: 14 * 1.05 = 14.7. The space
  // after the flag is not swallowed; it opens the text span that follows.
  EXPECT_NEAR(dynamic_cast<const FlagImage*>(one[0].widget.get())->size, 14.7, 1e-9);
  EXPECT_EQ(one[1].text, " Berlin");

  // Only a pair of regional indicators makes a flag. A single one falls back to text and stays in
  // one span with the words after it.
  const auto lone = EmojiText("\xF0\x9F\x87\xA9 solo", sized(14), {.serviceBase = kService}).buildSpans();
  ASSERT_EQ(lone.size(), 1u) << "a lone regional indicator is plain text";
  EXPECT_FALSE(lone[0].widget);
}

TEST(EmojiTextDrawing, PlainTextIsAOneLineTextAndEmojiARichText) {
  WidgetTester tester;
  mount(tester, EmojiText("Helsinki", sized(16), {.key = Key("name")}));
  // The key sits on EmojiText itself, so the widget it chose to draw with has to be looked for
  // among its descendants.
  EXPECT_TRUE(tester.any(toolkit::find::descendant(byKey(Key("name")), byType<toolkit::Text>())));
  EXPECT_FALSE(tester.any(toolkit::find::descendant(byKey(Key("name")), byType<toolkit::RichText>())));
  // An emoji next to ordinary letters needs two styles in one line, which a single plain Text
  // cannot carry.
  mount(tester, EmojiText("\xF0\x9F\x9A\x80 Fast", sized(16), {.key = Key("name")}));
  EXPECT_TRUE(tester.any(toolkit::find::descendant(byKey(Key("name")), byType<toolkit::RichText>())));
}

TEST(EmojiTextDrawing, AFlagComesThroughTheImageCacheOnceAndAFailedLoadShowsTheFlagAsText) {
  WidgetTester tester;
  auto asked = std::make_shared<std::vector<std::string>>();
  // The cache is one instance shared by the whole process, so images left by an earlier test would
  // otherwise hide the request counted here.
  toolkit::ImageCache::instance().clear();
  // The fetch has to be in place before the widgets are mounted, since mounting them is what leads
  // to the request.
  toolkit::ImageCache::instance().setFetch(fixtures::inMemoryFlagFetch(kService, asked));
  mount(tester, toolkit::Column({EmojiText(DE, sized(20), {.serviceBase = kService, .key = Key("a")}),
                                EmojiText(DE " Frankfurt", sized(20), {.serviceBase = kService, .key = Key("b")})}));
  // Running the loop lets the load finish; the pump after it draws a frame with the result.
  // Without both, the checks below could still see the loading state.
  tester.loop().runUntilIdle();
  tester.pump();
  EXPECT_EQ(toolkit::ImageCache::instance().fetches(), 1) << "one address, one request";
  for (toolkit::Element* e : tester.findAll(byType<toolkit::LoadedImage>())) {
    // An element found by the type LoadedImage belongs to a stateful widget, which makes the
    // static cast valid; the dynamic cast then checks that the state is of the expected class.
    auto* state = dynamic_cast<toolkit::LoadedImageState*>(&static_cast<toolkit::StatefulElement*>(e)->state());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->pixels());
    EXPECT_FALSE(state->failed());
  }
  EXPECT_FALSE(tester.any(toolkit::find::text(DE)));

  // A service that answers nothing: the flag is drawn with the emoji fonts instead.
  toolkit::ImageCache::instance().clear();
  // The fetch now serves another base than the widget asks for, so the load of this flag fails and
  // the text fallback has to appear.
  toolkit::ImageCache::instance().setFetch(fixtures::inMemoryFlagFetch("https://elsewhere.test"));
  mount(tester, EmojiText(US, sized(20), {.serviceBase = kService, .key = Key("c")}));
  tester.loop().runUntilIdle();
  tester.pump();
  EXPECT_TRUE(tester.any(toolkit::find::text(US)));
  // The fetch and the cached results outlive this test, so both are reset to keep them from
  // reaching the next one.
  toolkit::ImageCache::instance().setFetch(nullptr);
  toolkit::ImageCache::instance().clear();
}

// ---- Self-scrolling label ------------------------------------------------------------------

// A label in a box of `width`, one code point 10 px wide (plus the letter spacing).
toolkit::WidgetRef label(const std::string& text, double width, double letterSpacing = 0) {
  // The spacing counts once for every code point, the last included: ten of them with 0.15 make
  // 100 + 1.5 = 101.5 px.
  toolkit::TextStyle style = sized(10);
  style.letterSpacing = letterSpacing;
  return toolkit::SizedBox({width, 20.0, AutoMarquee(text, style, {.key = Key("marquee")})});
}

// The state is looked up afresh on each call, because a reference kept across a mount could point
// to a state that has been replaced.
AutoMarqueeState& marquee(WidgetTester& tester) { return tester.state<AutoMarqueeState>(byKey(Key("marquee"))); }

TEST(AutoMarqueeTiming, OnePassLastsTheDistanceOverTheSpeedWithinFourAndThirtySeconds) {
  // The distance is the text plus the gap, and the last argument is the speed in pixels a second.
  // (100 + 32) / 26 is 5.077 s; (50 + 32) / 26 is 3.15 s, raised to 4 s; (800 + 32) / 26 is 32 s,
  // cut to 30 s.
  EXPECT_EQ(marqueePassDuration(100, 32, 26), milliseconds(5077));
  EXPECT_EQ(marqueePassDuration(50, 32, 26), milliseconds(4000));
  EXPECT_EQ(marqueePassDuration(800, 32, 26), milliseconds(30000));
}

TEST(AutoMarqueeScrolling, ScrollsOnlyWhenMoreThanOnePixelWiderThanItsBox) {
  WidgetTester tester;
  // Exactly one pixel too wide still counts as fitting; the next case is half a pixel beyond that
  // limit.
  mount(tester, label("abcdefghij", 100, 0.1));  // 101 px
  // The label can compare widths only once it has been laid out, so whether it scrolls is read
  // after a further frame.
  tester.pump();
  EXPECT_FALSE(marquee(tester).scrolling());
  mount(tester, label("abcdefghij", 100, 0.15));  // 101.5 px
  tester.pump();
  EXPECT_TRUE(marquee(tester).scrolling());
  // The text is 120 px wider than this box, so the width rule alone would make it scroll; a width
  // of zero has to be handled apart.
  mount(tester, toolkit::SizedBox({0.0, 20.0, AutoMarquee("a long label", sized(10), {.key = Key("marquee")})}));
  tester.pump();
  EXPECT_FALSE(marquee(tester).scrolling()) << "a box without width never scrolls";
}

TEST(AutoMarqueeScrolling, PausesScrollsTheTextAndTheGapThenJumpsBack) {
  WidgetTester tester;
  mount(tester, label("0123456789", 60));  // 100 px: one pass of 132 px in 5077 ms
  tester.pump();
  ASSERT_TRUE(marquee(tester).scrolling());
  // The start pause lasts 900 ms, so 850 ms is just inside it and the next 100 ms leads into the
  // pass.
  tester.pump(milliseconds(850));
  EXPECT_EQ(marquee(tester).offset(), 0) << "the start pause";
  tester.pump(milliseconds(100));
  for (int i = 0; i < 25; ++i) tester.pump(milliseconds(100));
  // The speed is constant, so after 2500 of 5077 ms the offset is about 65 px. One step of 100 ms
  // moves 2.6 px, and the tolerance allows for a little over two steps.
  EXPECT_NEAR(marquee(tester).offset(), 132.0 * 2500 / 5077, 6.0);
  // With these the pass has had 5200 ms, more than its 5077, so the offset must rest exactly on
  // 132 and not run past it.
  for (int i = 0; i < 27; ++i) tester.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(marquee(tester).offset(), 132) << "the second copy stands where the first began";
  tester.pump(milliseconds(600));
  EXPECT_DOUBLE_EQ(marquee(tester).offset(), 132) << "the end pause";
  // This makes 1000 ms since the pass was seen complete, enough to outlast the end pause and reach
  // the jump.
  tester.pump(milliseconds(400));
  EXPECT_EQ(marquee(tester).offset(), 0);
  tester.pump(milliseconds(600));
  EXPECT_EQ(marquee(tester).offset(), 0) << "and the start pause again";
  for (int i = 0; i < 10; ++i) tester.pump(milliseconds(100));
  EXPECT_GT(marquee(tester).offset(), 0);
}

TEST(AutoMarqueeScrolling, WhileItScrollsOnlyTheLabelIsPaintedAgain) {
  WidgetTester tester;
  mount(tester, toolkit::RepaintBoundary(label("0123456789", 60), Key("page")));
  tester.pump();
  ASSERT_TRUE(marquee(tester).scrolling());
  tester.pump(milliseconds(950));  // the start pause is over
  auto* page = dynamic_cast<toolkit::RenderRepaintBoundary*>(tester.element(byKey(Key("page"))).renderObject());
  ASSERT_NE(page, nullptr);
  // The count is taken after the pause, so recordings made while the label was set up to scroll
  // are not held against the steps.
  const int recordings = page->recordings();
  for (int i = 0; i < 5; ++i) tester.pump(milliseconds(100));
  // Without movement the equal counts below would prove nothing.
  ASSERT_GT(marquee(tester).offset(), 0);
  EXPECT_EQ(page->recordings(), recordings) << "the page around the label was painted again at each step";
}

TEST(AutoMarqueeScrolling, ANewTextThatFitsStopsItAndAnotherLongOneRestartsWithThePause) {
  WidgetTester tester;
  mount(tester, label("0123456789", 60));
  tester.pump();
  // Two seconds cover the 900 ms pause and about 1.1 s of movement, so there is an offset that the
  // shorter text has to reset.
  for (int i = 0; i < 20; ++i) tester.pump(milliseconds(100));
  ASSERT_GT(marquee(tester).offset(), 0);
  // Five code points take 50 px of the 60.
  mount(tester, label("short", 60));
  tester.pump();
  EXPECT_FALSE(marquee(tester).scrolling());
  EXPECT_EQ(marquee(tester).offset(), 0);

  mount(tester, label("0123456789abcdef", 60));
  tester.pump();
  EXPECT_TRUE(marquee(tester).scrolling());
  // Had the loop of the first text carried on, the offset could already have moved here; a restart
  // keeps it at zero for the full 900 ms.
  tester.pump(milliseconds(800));
  EXPECT_EQ(marquee(tester).offset(), 0) << "the start pause first";
  for (int i = 0; i < 5; ++i) tester.pump(milliseconds(100));
  EXPECT_GT(marquee(tester).offset(), 0);
}

TEST(AutoMarqueeScrolling, AWidthChangeAloneMeasuresAgain) {
  WidgetTester tester({400, 100});
  // The label takes the whole width of the window.
  tester.pumpWidget(toolkit::Align(toolkit::Alignment::topLeft(),
                                   toolkit::SizedBox({toolkit::kInfinity, 20.0,
                                                      AutoMarquee("0123456789abcdefghij", sized(10),
                                                                  {.key = Key("marquee")})})));
  tester.pump();
  EXPECT_FALSE(marquee(tester).scrolling()) << "200 px in 400";
  // Only the window changes; no new widget is mounted, so the label has to notice its new width
  // through layout.
  tester.setSurfaceSize({150, 100});
  // The first frame lays the label out at the new width, and a second one lets the result of that
  // measurement take effect.
  tester.pump();
  tester.pump();
  EXPECT_TRUE(marquee(tester).scrolling()) << "the window got narrower than the label";
  for (int i = 0; i < 20; ++i) tester.pump(milliseconds(100));
  EXPECT_GT(marquee(tester).offset(), 0);
  tester.setSurfaceSize({500, 100});
  tester.pump();
  tester.pump();
  EXPECT_FALSE(marquee(tester).scrolling()) << "and wide enough again";
  EXPECT_EQ(marquee(tester).offset(), 0);
}

TEST(AutoMarqueeScrolling, RemovedDuringAPauseOrAPassItsLoopEndsWithoutTouchingAnything) {
  // 400 ms falls inside the 900 ms start pause and 3000 ms inside the pass, so the label is
  // removed once while it waits and once while it moves.
  for (int wait : {400, 3000}) {
    SCOPED_TRACE(wait);
    WidgetTester tester;
    mount(tester, label("0123456789", 60));
    tester.pump();
    tester.pump(milliseconds(wait));
    mount(tester, toolkit::SizedBox::shrink());
    // Ten seconds outlast both pauses and the whole pass together, so a wait that survived the
    // removal would come due here.
    for (int i = 0; i < 100; ++i) tester.pump(milliseconds(100));
    EXPECT_TRUE(tester.takeExceptions().empty()) << tester.describeExceptions();
    EXPECT_EQ(tester.loop().pendingTasks(), 0u) << "nothing of the loop is left waiting";
  }
}

TEST(AutoMarqueeScrolling, InAChildOfAStackNotShownItWaitsUntilItIsShown) {
  WidgetTester tester;
  // Both children are in the stack in either case and only the shown index differs, so switching
  // it reveals the label already mounted.
  auto stack = [](int shown) {
    return toolkit::IndexedStack(shown, {toolkit::SizedBox::shrink(), label("0123456789", 60)});
  };
  // Finders pass over children that are not shown, so the hidden label has to be asked for
  // explicitly.
  auto hidden = [&tester]() -> AutoMarqueeState& {
    return tester.state<AutoMarqueeState>(byKey(Key("marquee")).includingOffstage());
  };
  mount(tester, stack(0));
  tester.pump();
  for (int i = 0; i < 50; ++i) tester.pump(milliseconds(100));
  EXPECT_EQ(hidden().offset(), 0);
  EXPECT_FALSE(tester.binding().hasScheduledFrame()) << "no frames for a label nobody sees";
  mount(tester, stack(1));
  // Four seconds leave room for the label to find itself visible and for its start pause before it
  // moves.
  for (int i = 0; i < 40; ++i) tester.pump(milliseconds(100));
  EXPECT_GT(marquee(tester).offset(), 0);
}

// ---- Status card ----------------------------------------------------------------------------

TEST(StatusCard, ShowsItsCellsAndAnInactiveSubscriptionsDateInTheInterfaceLanguage) {
  SubscriptionInfo info;
  info.isActive = false;
  info.daysLeft = 0;
  info.trafficUsed = "12.40 GB";
  info.trafficLimit = "50.00 GB";
  // The byte counts agree with the texts above in units of 1024: 50 * 1024^3 is 53687091200, and
  // 12.4 * 1024^3 rounds down to 13314398617.
  info.trafficUsedBytes = 13314398617;
  info.trafficLimitBytes = 53687091200;
  // At noon UTC it is 5 March from twelve hours behind UTC to almost twelve ahead, so the expected
  // date holds in those local times too.
  info.expiresAt = DateTime::utc(2026, 3, 5, 12);
  WidgetTester tester;
  show(tester, SubscriptionStatusBar(info));
  EXPECT_EQ(tester.textOf(byKey(Key("status-value"))), "Inactive");
  EXPECT_EQ(tester.textOf(byKey(Key("status-used"))), "12.40 GB");
  EXPECT_EQ(tester.textOf(byKey(Key("status-limit"))), "50.00 GB");
  EXPECT_TRUE(tester.any(byKey(Key("status-traffic-bar"))));
  EXPECT_EQ(tester.textOf(byKey(Key("status-inactive-since"))), "Inactive since Mar 5, 2026");

  show(tester, SubscriptionStatusBar(info), {"ru", ""});
  EXPECT_EQ(tester.textOf(byKey(Key("status-value"))), "Не активна");
  const std::string since = tester.textOf(byKey(Key("status-inactive-since")));
  // Only the year and the start of the month's name are checked, which leaves the order and the
  // ending of the words to the locale's date format.
  EXPECT_NE(since.find("2026"), std::string::npos) << since;
  EXPECT_NE(since.find("мар"), std::string::npos) << since;
}

// ---- Tile ---------------------------------------------------------------------------------

TEST(ServerTileTexts, LatencyTextsColoursAndProtocolVisuals) {
  const AppLocalizations english({"en", ""});
  EXPECT_EQ(latencyText(english, std::nullopt), "\u2014");
  EXPECT_EQ(latencyText(english, 42), "42 ms");
  // The bounds are tried on both sides: up to 99 is positive, 100 to 299 caution, from 300
  // negative. Pointers let the loop use the themes themselves instead of copies.
  for (const toolkit::ThemeData* theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
    EXPECT_EQ(latencyColor(99, *theme), AppTheme::positiveText(*theme));
    EXPECT_EQ(latencyColor(100, *theme), AppTheme::cautionText(*theme));
    EXPECT_EQ(latencyColor(299, *theme), AppTheme::cautionText(*theme));
    EXPECT_EQ(latencyColor(300, *theme), AppTheme::negativeText(*theme));
  }
  // The loop compares against the theme's own helpers and would follow any change in them; this
  // literal pins the actual colour.
  EXPECT_EQ(latencyColor(99, AppTheme::darkTheme()), toolkit::Color(0xFF34C759)) << "the dark theme keeps the bright green";
  // The protocol names are given in both upper and lower case, as the lookup has to accept each
  // form used here.
  EXPECT_EQ(ProtocolVisuals::icon("VLESS"), toolkit::Icons::bolt);
  EXPECT_EQ(ProtocolVisuals::color("VLESS"), toolkit::Color(0xFFF97316));
  EXPECT_EQ(ProtocolVisuals::icon("vmess"), toolkit::Icons::cloud);
  EXPECT_EQ(ProtocolVisuals::icon("trojan"), toolkit::Icons::shield);
  EXPECT_EQ(ProtocolVisuals::color("shadowsocks"), toolkit::Color(0xFF0EA5E9));
  EXPECT_EQ(ProtocolVisuals::icon("wireguard"), toolkit::Icons::globe);
  EXPECT_EQ(ProtocolVisuals::color("wireguard"), toolkit::Color(0xFF94A3B8));
}

}  // namespace
}  // namespace app
