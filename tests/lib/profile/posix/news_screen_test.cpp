// The news feed against the account backend: pages of 8, the footer's states, retry, pull to
// refresh and entries without a date.
#include <gtest/gtest.h>

#include "lib/ui/screens/news_screen.h"
#include "tests/lib/profile/profile_app.h"
#include "toolkit/material/refresh_indicator.h"

namespace app::testing {
namespace {

using toolkit::Key;
using toolkit::find::byKey;
using toolkit::find::text;

const toolkit::Finder kList = byKey(Key("news-list"));

// Titles count from 1. The long text makes the cards tall, so that eight of them reach well beyond
// the 720-high window that openNews sets and the next page has to wait for a scroll.
Json newsItems(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    items.push_back({{"title", "Update " + std::to_string(i + 1)},
                     {"content", "What changed in release " + std::to_string(i + 1) +
                                     ": faster connections, clearer messages and a few fixes that make every day "
                                     "use of the application smoother than before."},
                     {"published_at", "2025-03-14T09:30:00Z"}});
  }
  return items;
}

void openNews(ProfileApp& app) {
  // Set before the screen is pushed, so that its first layout already has this size; how much fits
  // decides whether another page is loaded.
  app.tester().setSurfaceSize({480, 720});
  app.push([] { return toolkit::WidgetRef(NewsScreen()); });
}

// Gives the live state, so that tests can check the loaded entries themselves and not only the
// cards that are on screen.
NewsScreenState& news(ProfileApp& app) {
  return app.tester().state<NewsScreenState>(toolkit::find::byType<NewsScreen>());
}

// Returns the query of each news request in the order the server got them, which shows both how
// many pages were asked for and from where.
std::vector<std::string> offsetsAsked(ProfileApp& app) {
  std::vector<std::string> queries;
  for (const RecordedRequest& r : app.server.requests()) {
    if (r.path == "/api/app/news") queries.push_back(r.query);
  }
  return queries;
}

void scrollToEnd(ProfileApp& app) {
  // Far more than any list here is long, so one turn of the wheel reaches the end.
  app.tester().scrollWheel(kList, {0, 20000});
  app.settle();
}

TEST(News, AFullPageLoadsTheNextOneNearTheEndAndAnEmptyPageEndsTheList) {
  ProfileApp app("empty", [](ProfileApp& a) { a.backend().setNews(newsItems(8)); });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 8; }));
  // Eight entries fill a page of 8, so the screen cannot know yet that the feed has ended.
  EXPECT_FALSE(app.shows(byKey(Key("news-end")))) << "there may be more";
  scrollToEnd(app);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-end"))); }));
  // The second request starts at 8 and brings nothing, and that empty page ends the list.
  EXPECT_EQ(offsetsAsked(app), (std::vector<std::string>{"offset=0&limit=8", "offset=8&limit=8"}));
  EXPECT_EQ(app.textOf(byKey(Key("news-end"))), "You have reached the end.");
  scrollToEnd(app);
  // Moving up a little gives the list one more scroll near its end, which would start a load if
  // the end had not been remembered.
  app.tester().scrollWheel(kList, {0, -50});
  app.settle();
  EXPECT_EQ(offsetsAsked(app).size(), 2u) << "nothing more until a refresh";
}

// The 20 entries come as pages of 8, 8 and 4. The last one is short, so the list ends there
// without a fourth request at offset 24.
TEST(News, PagesThatDoNotFillTheWindowAreFollowedByTheNextWithoutAScroll) {
  ProfileApp app("empty", [](ProfileApp& a) {
    Json items = Json::array();
    for (int i = 0; i < 20; ++i) items.push_back({{"title", "Note " + std::to_string(i + 1)}, {"content", "Short."}});
    a.backend().setNews(items);
  });
  // Tall enough that the short cards leave room below them. No scroll can then ask for the next
  // page, so the layout itself has to.
  app.tester().setSurfaceSize({480, 2400});
  app.push([] { return toolkit::WidgetRef(NewsScreen()); });
  ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-end"))); }));
  EXPECT_EQ(news(app).items().size(), 20u);
  EXPECT_EQ(offsetsAsked(app), (std::vector<std::string>{"offset=0&limit=8", "offset=8&limit=8", "offset=16&limit=8"}));
}

TEST(News, AShortFeedEndsAtOnceAndAnEmptyOneSaysSo) {
  {
    ProfileApp app("empty", [](ProfileApp& a) { a.backend().setNews(newsItems(5)); });
    openNews(app);
    ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 5; }));
    scrollToEnd(app);
    EXPECT_TRUE(app.shows(byKey(Key("news-end"))));
    // Five entries are fewer than the 8 asked for, so the first page is known to be the last.
    EXPECT_EQ(offsetsAsked(app).size(), 1u);
  }
  {
    ProfileApp app("empty");
    openNews(app);
    ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-empty"))); }));
    EXPECT_EQ(app.textOf(byKey(Key("news-empty"))), "No news yet.");
    EXPECT_TRUE(app.shows(text("News")));
  }
}

TEST(News, AFailingFirstPageOffersRetry) {
  ProfileApp app("empty", [](ProfileApp& a) {
    a.backend().setNews(newsItems(3));
    // Scripted answers are used up in order: the first request gets the 500 and the retry gets the
    // entries.
    a.server.script("GET /api/app/news", {500, R"({"error":"down"})"});
    a.server.script("GET /api/app/news", {200, dumpCompact(Json{{"items", newsItems(3)}})});
  });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-retry"))); }));
  EXPECT_EQ(app.textOf(byKey(Key("news-error"))), "Could not load news.");
  app.tap(byKey(Key("news-retry")));
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 3; }));
  EXPECT_FALSE(app.shows(byKey(Key("news-error"))));
  // The failed request and one retry; showing the error must not start requests of its own.
  EXPECT_EQ(offsetsAsked(app).size(), 2u);
}

TEST(News, AFailingSecondPageKeepsTheFirstAndTheNextScrollAsksForTheSamePage) {
  ProfileApp app("empty", [](ProfileApp& a) {
    a.server.script("GET /api/app/news", {200, dumpCompact(Json{{"items", newsItems(8)}})});
    // The status is 200, but the body cannot be parsed, and this has to count as a failed page
    // too.
    a.server.script("GET /api/app/news", {200, "not json", "text/plain"});
    a.server.script("GET /api/app/news", {200, R"({"items":[]})"});
  });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 8; }));
  scrollToEnd(app);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-error"))); }));
  EXPECT_EQ(news(app).items().size(), 8u);
  EXPECT_FALSE(app.shows(byKey(Key("news-retry")))) << "no retry button under entries";
  // The list already stands at its end, so it is moved up first; the scroll back down is then a
  // real change of position that may ask again.
  app.tester().scrollWheel(kList, {0, -30});
  app.settle();
  scrollToEnd(app);
  ASSERT_TRUE(app.waitFor([&] { return app.shows(byKey(Key("news-end"))); }));
  // Offset 8 appears twice, because a failed page does not move the position on; skipping it would
  // lose entries.
  EXPECT_EQ(offsetsAsked(app),
            (std::vector<std::string>{"offset=0&limit=8", "offset=8&limit=8", "offset=8&limit=8"}));
}

TEST(News, AFailedPageWaitsForTheNextScrollEvenWhenItFailsBeforeTheListIsLaidOutAgain) {
  ProfileApp app("empty", [](ProfileApp& a) {
    a.server.script("GET /api/app/news", {200, dumpCompact(Json{{"items", newsItems(8)}})});
    a.server.script("GET /api/app/news", {200, "not json", "text/plain"});
    a.server.script("GET /api/app/news", {200, R"({"items":[]})"});
  });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 8; }));
  // Uses the wheel directly instead of scrollToEnd, whose settling would run the frames that this
  // test needs to come after the failure.
  app.tester().scrollWheel(kList, {0, 20000});
  // The failed answer is in before the frame that lays the list out at its new offset.
  ASSERT_TRUE(app.tester().loop().runUntil([&] { return !news(app).loading(); }, std::chrono::seconds(20)));
  // Runs the outstanding frames. Laying the list out near its end must not count as a new wish for
  // the next page.
  app.settle();
  EXPECT_TRUE(app.shows(byKey(Key("news-error"))));
  EXPECT_EQ(offsetsAsked(app), (std::vector<std::string>{"offset=0&limit=8", "offset=8&limit=8"}))
      << "no second request without a scroll";
}

TEST(News, APullDuringALoadEndsAtOnceWithoutASecondRequest) {
  ProfileApp app("empty", [](ProfileApp& a) {
    a.backend().setNews(newsItems(2));
    // Keeps the answer back until releaseAll(), so that the first load is surely still running
    // when the pull comes.
    a.server.hold("GET /api/app/news");
  });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return offsetsAsked(app).size() == 1; }));
  EXPECT_EQ(app.textOf(byKey(Key("news-loading"))), "Loading news...");
  auto pulled = app.tester().state<toolkit::RefreshIndicatorState>(byKey(Key("news-refresh"))).show();
  // Runs only what is ready. The answer is still held, so the pull cannot have completed by way of
  // the load.
  app.tester().loop().runUntilIdle();
  EXPECT_TRUE(pulled.isCompleted());
  app.server.releaseAll();
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 2; }));
  // Still one request after the held answer has arrived, so the pull was not queued for later
  // either.
  EXPECT_EQ(offsetsAsked(app).size(), 1u);

  // A pull afterwards starts again from the first page.
  auto again = app.tester().state<toolkit::RefreshIndicatorState>(byKey(Key("news-refresh"))).show();
  ASSERT_TRUE(app.waitFor([&] { return again.isCompleted(); }));
  EXPECT_EQ(offsetsAsked(app), (std::vector<std::string>{"offset=0&limit=8", "offset=0&limit=8"}));
  // Two entries and not four: the refreshed page replaces the old entries instead of being added
  // to them.
  EXPECT_EQ(news(app).items().size(), 2u);
}

TEST(News, AnEntryWithoutADateHasNoDateLine) {
  ProfileApp app("empty", [](ProfileApp& a) {
    // Covers a date without a time zone mark, an empty date and a missing one; the last two have
    // to look the same.
    a.backend().setNews(Json::array({{{"title", "Dated"}, {"content", "A"}, {"published_at", "2025-03-14T09:30:00"}},
                                     {{"title", "Undated"}, {"content", "B"}, {"published_at", ""}},
                                     {{"title", "Missing"}, {"content", "C"}}}));
  });
  openNews(app);
  ASSERT_TRUE(app.waitFor([&] { return news(app).items().size() == 3; }));
  EXPECT_TRUE(app.shows(text("March 14, 2025")));
  // Exactly one text on the screen has the year, so neither of the other cards shows a date.
  EXPECT_EQ(app.tester().count(toolkit::find::textContaining("2025")), 1);
  // The item keys count from zero, so this is the second card, the one titled "Undated".
  const toolkit::Rect undated = app.tester().rectOf(byKey(Key("news-item-1")));
  const toolkit::Rect title = app.tester().rectOf(text("Undated"));
  // An empty date line that still took up room would push the title further down than 16.
  EXPECT_EQ(title.top - undated.top, 16) << "the title starts right below the card's padding";
}

}  // namespace
}  // namespace app::testing
