// The support chat against the account backend: the sign-in block, the thread, the 3-second
// poll, sending, merging and ordering, local times, and a change of account.
#include <gtest/gtest.h>

#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/screens/support_chat_screen.h"
#include "tests/lib/profile/profile_app.h"
#include "toolkit/rendering/render_basic.h"
#include "toolkit/widgets/editable_text.h"

namespace app::testing {
namespace {

using fixtures::kFixtureAccountId;
using fixtures::kFixtureTelegramId;
using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

const toolkit::Finder kInput = byKey(Key("support-input"));
const toolkit::Finder kSend = byKey(Key("support-send"));
// The strip is on screen only while there is an error to show, so the tests use its presence as
// the sign of a failure and its absence as recovery.
const toolkit::Finder kStrip = byKey(Key("support-error"));

// Pushes the chat itself instead of going through the profile tab, so it opens the same way with
// or without an account.
void openSupport(ProfileApp& app) {
  app.push([] { return toolkit::WidgetRef(SupportChatScreen()); });
}

// Reaches into the live state of the chat for what the screen doesn't show directly, such as the
// last id. The chat must be open; the tests fetch the state anew at each use and hold no reference
// beyond its life.
SupportChatScreenState& chat(ProfileApp& app) {
  return app.tester().state<SupportChatScreenState>(toolkit::find::byType<SupportChatScreen>());
}

// Lets the poll come round once (3 s of virtual time) and its answer arrive.
void nextPoll(ProfileApp& app, const std::function<bool()>& answered) {
  // Moving virtual time only fires the timer; the answer arrives in its own time and has to be
  // waited for. A failed ASSERT in this helper returns from the helper alone, so the calling test
  // goes on to its next line.
  app.pump(kSupportPollInterval);
  ASSERT_TRUE(app.waitFor(answered));
}

// Keeps the order in which the chat holds its messages, so comparing the result checks the sorting
// as well as the content.
std::vector<int64_t> shownIds(ProfileApp& app) {
  std::vector<int64_t> ids;
  for (const SupportMessage& m : chat(app).messages()) ids.push_back(m.id);
  return ids;
}

// Only a path is given, with no method, so reading and sending, which share it, are counted
// together.
size_t messageRequests(ProfileApp& app) { return app.requests("/api/app/support/messages"); }

// The key sits on the surrounding field, so the text is taken from the editable part inside it.
std::string inputText(ProfileApp& app) {
  return app.textOf(toolkit::find::descendant(kInput, toolkit::find::byType<toolkit::EditableText>()));
}

TEST(SupportChat, SignedOutOffersBothSignInsAndPollsWithoutSendingAnything) {
  ProfileApp app("signed-out");
  openSupport(app);
  EXPECT_TRUE(app.shows(text("Support")));
  EXPECT_TRUE(app.shows(text("Sign in with Google or Telegram to contact support and receive replies.")));
  EXPECT_TRUE(app.shows(byKey(Key("support-sign-in-google"))));
  EXPECT_TRUE(app.shows(byKey(Key("support-sign-in-telegram"))));
  EXPECT_FALSE(app.shows(kInput));
  // Three rounds, 9 s of virtual time, show that later polls stay as silent as the first.
  for (int i = 0; i < 3; ++i) app.pump(kSupportPollInterval);
  app.settle();
  EXPECT_EQ(app.requests("/api/app/support/thread"), 0u);
  EXPECT_EQ(messageRequests(app), 0u);
  EXPECT_TRUE(app.shows(byKey(Key("support-sign-in"))));
}

TEST(SupportChat, SigningInWhileOpenShowsTheSpinnerUntilTheNextPollLoadsEverything) {
  ProfileApp app("signed-out", [](ProfileApp& a) {
    a.backend().addStaffMessage(kFixtureAccountId, "Welcome back!");
  });
  openSupport(app);
  auto code = app.auth().requestTelegramLoginCode(kFixtureTelegramId);
  ASSERT_TRUE(app.waitFor([&] { return code.isCompleted(); }));
  auto signIn = app.auth().signInWithTelegram(kFixtureTelegramId, fixtures::FakeAccountApi::kCode);
  ASSERT_TRUE(app.waitFor([&] { return signIn.isCompleted(); }));
  // Signing in doesn't load the conversation by itself. The spinner stands until the poll that
  // nextPoll brings about.
  EXPECT_TRUE(app.shows(byKey(Key("support-loading"))));
  EXPECT_TRUE(app.shows(kInput));
  nextPoll(app, [&] { return !chat(app).messages().empty(); });
  EXPECT_TRUE(app.shows(text("Welcome back!")));
  EXPECT_EQ(app.requests("/api/app/support/thread"), 0u) << "the thread is ensured only when the chat opens";
  // An empty query means that no after_id was sent, as nothing is known yet. The check relies on
  // the poll being the last request recorded.
  EXPECT_EQ(app.server.requests().back().query, "") << "everything, from the start";
}

TEST(SupportChat, OpeningEnsuresTheThreadAndShowsBothSidesInIdOrderWithLocalTimes) {
  ProfileApp app("signed-in", [](ProfileApp& a) {
    // The scripted answer puts id 7 before id 3 and a bare 12 between them, so one reply exercises
    // both sorting and skipping an entry that is no message. Its times carry no zone and are
    // expected on screen as written, 09:05 and 21:40.
    a.server.script("GET /api/app/support/messages",
                    {200, R"({"messages":[)"
                          R"({"id":7,"sender":"staff","text":"Later","created_at":"2026-03-14T21:40:00"},)"
                          R"(12,)"
                          R"({"id":3,"sender":"user","text":"Earlier","created_at":"2026-03-14T09:05:00"}]})"});
  });
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return !chat(app).messages().empty(); }));
  EXPECT_EQ(app.requests("/api/app/support/thread"), 1u);
  EXPECT_EQ(shownIds(app), (std::vector<int64_t>{3, 7})) << "sorted; the number among them skipped";
  EXPECT_EQ(chat(app).lastId(), 7);
  EXPECT_TRUE(app.shows(text("09:05")));
  EXPECT_TRUE(app.shows(text("21:40")));
  const toolkit::Rect mine = app.tester().rectOf(byKey(Key("support-message-3")));
  const toolkit::Rect theirs = app.tester().rectOf(byKey(Key("support-message-7")));
  EXPECT_GT(mine.left, theirs.left) << "the user's own message stands on the right";
  EXPECT_LE(mine.width, 520);
}

TEST(SupportChat, TheFixtureConversationIsShownAndAnEmptyThreadShowsTheHint) {
  {
    ProfileApp app("signed-in");
    openSupport(app);
    ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
    EXPECT_TRUE(app.shows(text("Hello! Frankfurt does not connect since this morning.")));
  }
  {
    ProfileApp app("signed-in-expired");
    openSupport(app);
    // This account has no messages to wait for, so the end of the spinner marks the end of
    // loading.
    ASSERT_TRUE(app.waitFor([&] { return !app.shows(byKey(Key("support-loading"))); }));
    EXPECT_EQ(app.textOf(byKey(Key("support-empty"))), "Write a message — the reply will appear here.");
  }
}

TEST(SupportChat, TheSendButtonStandsLevelWithAOneLineField) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(kSend); }));
  // Centres are compared and not edges, because the button and the field may differ in height and
  // still stand level.
  EXPECT_NEAR(app.tester().rectOf(kSend).center().dy, app.tester().rectOf(kInput).center().dy, 1);
}

TEST(SupportChat, PollsAskOnlyForWhatCameAfterTheLastMessage) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  // Must be read before the staff message is added: once the poll brings that message, lastId()
  // moves on and no longer gives the value the poll asked with.
  const int64_t last = chat(app).lastId();
  app.backend().addStaffMessage(kFixtureAccountId, "Fixed now, try again.");
  nextPoll(app, [&] { return chat(app).messages().size() == 3; });
  EXPECT_TRUE(app.shows(text("Fixed now, try again.")));
  bool asked = false;
  // Looks through every recorded request for the exact query; with a last id of 2 that is
  // "after_id=2".
  for (const RecordedRequest& r : app.server.requests()) asked = asked || r.query == "after_id=" + std::to_string(last);
  EXPECT_TRUE(asked);
}

// A poll answered 401 refreshes the session once and shows the backend's code; the next poll,
// with the new token, clears the strip.
TEST(SupportChat, ARejectedPollRefreshesTheSessionOnceAndTheNextOneRecovers) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  const size_t refreshes = app.requests("/api/app/auth/refresh");
  app.backend().expireAccessTokens();
  // The strip can be up while the refresh it caused is still running, so the wait covers both; the
  // refresh count and session are read only after that.
  nextPoll(app, [&] { return app.shows(kStrip) && !app.auth().isLoading(); });
  EXPECT_EQ(app.textOf(kStrip), "Sign in again to write to support");
  EXPECT_EQ(app.requests("/api/app/auth/refresh"), refreshes + 1);
  EXPECT_TRUE(app.auth().hasBackendSession());
  // The count staying the same after this poll shows that the first refresh was enough, and the
  // two messages have been neither lost nor doubled.
  nextPoll(app, [&] { return !app.shows(kStrip); });
  EXPECT_EQ(app.requests("/api/app/auth/refresh"), refreshes + 1);
  EXPECT_EQ(chat(app).messages().size(), 2u);
}

TEST(SupportChat, APollThatWouldStartWhileTheLastStillWaitsIsSkipped) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  app.server.hold("GET /api/app/support/messages");
  app.pump(kSupportPollInterval);
  // The sync at opening was request 1 and this held poll is request 2, the number that has to
  // stand still through the next five intervals.
  ASSERT_TRUE(app.waitFor([&] { return messageRequests(app) == 2; }));
  for (int i = 0; i < 5; ++i) app.pump(kSupportPollInterval);  // 15 s: within the request's limit
  app.tester().loop().runUntilIdle();
  EXPECT_EQ(messageRequests(app), 2u) << "no poll while the last one waits";
  app.server.releaseAll();
  // The flag must fall before time moves on. If the sync were still marked as running, the next
  // poll would be skipped too and the count would never reach 3.
  ASSERT_TRUE(app.waitFor([&] { return !chat(app).syncing(); }));
  EXPECT_FALSE(app.shows(kStrip));
  nextPoll(app, [&] { return messageRequests(app) == 3; });
}

TEST(SupportChat, SendingTrimsTheTextShowsTheMessageOnceAndAsksAgainSoonAfter) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  app.tester().enterText(kInput, "   ");
  app.tap(kSend);
  EXPECT_EQ(app.backend().messages(kFixtureAccountId).size(), 2u) << "blanks send nothing";

  app.tester().enterText(kInput, "  Thanks, it works!  ");
  app.server.hold("POST /api/app/support/messages");
  app.tap(kSend);
  // The two conditions hold together only between the tap and the answer: the spinner is up while
  // the backend still has its two messages.
  ASSERT_TRUE(app.waitFor([&] { return app.backend().messages(kFixtureAccountId).size() == 2 &&
                                       app.shows(byKey(Key("support-sending"))); }));
  EXPECT_FALSE(app.shows(kSend)) << "the spinner stands in for the send button";
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 3; }));
  EXPECT_EQ(app.backend().messages(kFixtureAccountId).back().text, "Thanks, it works!");
  EXPECT_EQ(inputText(app), "");
  EXPECT_TRUE(app.shows(kSend));
  // The follow-up sync 700 ms later returns the same message: it stays listed once.
  const size_t before = messageRequests(app);
  app.pump(kSupportFollowUpDelay);
  ASSERT_TRUE(app.waitFor([&] { return messageRequests(app) > before && !chat(app).error(); }));
  // Seeing the follow-up arrive isn't enough, as its answer could still add a duplicate. This
  // waits until the backend has handled as many requests as the server has counted.
  app.waitFor([&] { return app.server.count() == app.backend().handled().size(); });
  // The list and the screen are checked separately: 3 messages held, and the new text drawn once.
  EXPECT_EQ(chat(app).messages().size(), 3u);
  EXPECT_EQ(app.tester().count(text("Thanks, it works!")), 1);
}

TEST(SupportChat, TheSubmitActionSendsAndAFailedSendKeepsTheText) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  // The code in the body goes to the log, while the strip shows a sentence in its place; the
  // checks below look for each in its own spot.
  app.server.script("POST /api/app/support/messages", {503, R"({"error":"supportOffline"})"});
  app.tester().enterText(kInput, "Are you there?");
  app.tester().submit(kInput);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(kStrip); }));
  EXPECT_EQ(app.textOf(kStrip), "Support is not available right now. Try again later") << "no raw code";
  EXPECT_EQ(inputText(app), "Are you there?");
  bool logged = false;
  for (const std::string& line : app.app().logLines()) {
    logged = logged || line.find("Support send failed (supportOffline)") != std::string::npos;
    EXPECT_EQ(line.find("access-"), std::string::npos) << "no token in the log: " << line;
  }
  EXPECT_TRUE(logged);
  // The strip's refresh runs a sync, which clears it.
  app.tap(byKey(Key("support-refresh")));
  ASSERT_TRUE(app.waitFor([&] { return !app.shows(kStrip); }));
}

TEST(SupportChat, SendingWithoutASessionSaysUnauthorized) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  // A refused refresh takes away the backend session but leaves the user signed in. That is the
  // state wanted here: the input is still offered, yet there is no session to send with. The two
  // ASSERTs below confirm it before the test goes on.
  app.server.script("POST /api/app/auth/refresh", {401, R"({"error":"refreshExpired"})"});
  auto refresh = app.auth().refreshSession();
  ASSERT_TRUE(app.waitFor([&] { return refresh.isCompleted(); }));
  ASSERT_TRUE(app.auth().user());
  ASSERT_FALSE(app.auth().hasBackendSession());
  app.tester().enterText(kInput, "Hello?");
  app.tap(kSend);
  // Read right after the tap without waiting for any answer, so the refusal has to come from the
  // app itself. The text stays in the field, as after a failed send.
  EXPECT_EQ(app.textOf(kStrip), "Sign in again to write to support");
  EXPECT_EQ(inputText(app), "Hello?");
}

// After a sign-out and a sign-in with another account, the chat keeps nothing of the first.
TEST(SupportChat, AnotherAccountStartsFromAnEmptyConversation) {
  ProfileApp app("signed-in", [](ProfileApp& a) {
    fixtures::FakeAccount other;
    other.id = "u-3000";
    other.email = "kim@quorvel.test";
    other.name = "Kim";
    other.telegramId = "555";
    a.backend().addAccount(other);
    a.backend().addStaffMessage("u-3000", "Hi Kim");
  });
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  // Makes the later check for 0 meaningful: the first conversation must have left a last id behind
  // for the change of account to clear.
  ASSERT_GE(chat(app).lastId(), 2);
  auto out = app.auth().signOut();
  ASSERT_TRUE(app.waitFor([&] { return out.isCompleted(); }));
  auto code = app.auth().requestTelegramLoginCode("555");
  ASSERT_TRUE(app.waitFor([&] { return code.isCompleted(); }));
  auto signIn = app.auth().signInWithTelegram("555", fixtures::FakeAccountApi::kCode);
  ASSERT_TRUE(app.waitFor([&] { return signIn.isCompleted(); }));
  EXPECT_FALSE(app.shows(text("Hello! Frankfurt does not connect since this morning.")));
  EXPECT_EQ(chat(app).lastId(), 0);
  nextPoll(app, [&] { return chat(app).messages().size() == 1; });
  EXPECT_TRUE(app.shows(text("Hi Kim")));
  // Had the first account's last id been kept, say 2, the query would read "after_id=2" and could
  // pass over the start of the new conversation.
  EXPECT_EQ(app.server.requests().back().query, "") << "Kim's conversation from its start";
}

TEST(SupportChat, ClosingTheChatStopsThePoll) {
  ProfileApp app("signed-in");
  openSupport(app);
  ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
  app.tabNavigator().pop();
  app.settle();
  // Taken after the page is gone, so a poll sent while it was still open isn't held against it.
  const size_t before = messageRequests(app);
  for (int i = 0; i < 3; ++i) app.pump(kSupportPollInterval);
  app.tester().loop().runUntilIdle();
  EXPECT_EQ(messageRequests(app), before);
}

// A message's time, small beneath its text, stands out from its bubble by 4.5:1 on either side and
// in either theme.
TEST(SupportChat, MessageTimesStandOutFromTheirBubbles) {
  for (const toolkit::ThemeMode mode : {toolkit::ThemeMode::light, toolkit::ThemeMode::dark}) {
    SCOPED_TRACE(mode == toolkit::ThemeMode::light ? "light" : "dark");
    ProfileApp app("signed-in", [](ProfileApp& a) {
      // One message from each side, so both kinds of bubble are measured, with fixed times by
      // which their text can be found.
      a.server.script("GET /api/app/support/messages",
                      {200, R"({"messages":[)"
                            R"({"id":7,"sender":"staff","text":"Later","created_at":"2026-03-14T21:40:00"},)"
                            R"({"id":3,"sender":"user","text":"Earlier","created_at":"2026-03-14T09:05:00"}]})"});
    });
    // The returned future is deliberately not awaited; settle() lets the new theme take effect
    // before the chat is built in it.
    toolkit::unawaited(app.app().read<ThemeProvider>().setTheme(mode));
    app.settle();
    openSupport(app);
    ASSERT_TRUE(app.waitFor([&] { return chat(app).messages().size() == 2; }));
    for (const auto& [key, time] : {std::pair{"support-message-3", "09:05"}, std::pair{"support-message-7", "21:40"}}) {
      SCOPED_TRACE(key);
      const toolkit::Rect bubble = app.tester().rectOf(byKey(Key(key)));
      // The colour is taken from what was really drawn: a filled rounded rectangle whose top and
      // height match the bubble's to within 0.5. If several match, the last one wins, since it is
      // painted over the others.
      std::optional<toolkit::Color> fill;
      for (const toolkit::CanvasOp& op : app.tester().canvas().ops()) {
        if (op.kind == toolkit::CanvasOpKind::rrect && op.paint.style == toolkit::PaintStyle::fill &&
            std::abs(op.bounds.top - bubble.top) < 0.5 && std::abs(op.bounds.height - bubble.height) < 0.5)
          fill = op.paint.color;
      }
      ASSERT_TRUE(fill) << "the bubble is not drawn";
      // The cast gives null when the element found is not drawn by a paragraph, and the ASSERT
      // below stops the test before the style is read.
      const auto* paragraph = dynamic_cast<const toolkit::RenderParagraph*>(
          app.tester().element(toolkit::find::descendant(byKey(Key(key)), text(time))).renderObject());
      ASSERT_NE(paragraph, nullptr);
      // The time's colour may be partly transparent, so it is first blended over the bubble. The
      // contrast is then measured on the colour the eye sees.
      const toolkit::Color ink = toolkit::alphaBlend(paragraph->style.color, *fill);
      EXPECT_GE(toolkit::contrastRatio(ink, *fill), 4.5);
    }
  }
}

TEST(SupportChat, MessageTimesAreShownInLocalTime) {
  EXPECT_EQ(supportMessageTime(DateTime::local(2026, 3, 14, 9, 5)), "09:05");
  // Seconds are cut off, not rounded: 23:59:59 stays 23:59 and doesn't turn into the next day's
  // 00:00.
  EXPECT_EQ(supportMessageTime(DateTime::local(2026, 3, 14, 23, 59, 59)), "23:59");
  // The expected text is worked out from the zone of the machine running the test, so it holds
  // anywhere. Two hours ahead of UTC, 09:05 becomes "11:05".
  const DateTime utc = DateTime::utc(2026, 3, 14, 9, 5);
  const DateTime::Fields local = utc.toLocal().fields();
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02d:%02d", local.hour, local.minute);
  EXPECT_EQ(supportMessageTime(utc), expected);
}

}  // namespace
}  // namespace app::testing
