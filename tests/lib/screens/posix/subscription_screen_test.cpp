// The subscription list: adding by address against a real subscription service on 127.0.0.1,
// the cards, activating, updating and deleting.
#include "lib/ui/screens/subscription_screen.h"

#include <gtest/gtest.h>

#include "lib/engine/xray_provider.h"
#include "lib/ui/screens/add_config_screen.h"
#include "lib/ui/screens/subscription_details_screen.h"
#include "tests/lib/screens/posix/subscription_server.h"
#include "tests/lib/screens/screen_harness.h"
#include "tests/lib/screens/screen_seeds.h"
#include "toolkit/async/clock.h"
#include "toolkit/material/icons.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byKey;
using find::byTooltip;
using find::descendant;
using find::text;

// Runs the subscription list against a SubscriptionServer on the loopback address. Subscriptions
// get there in two ways: seedSubscriptions() puts them into the world before start(), or
// addByAddress() downloads them through the dialog afterwards. The tests then compare what the
// cards show with what xray() holds, because a failure must leave both alone and be told in one
// place only: in the dialog for an add, in place of the list for a card's update.
class SubscriptionScreenTest : public LoopbackScreenTest {
 protected:
  // The cap limits how long a request may wait for its answer. The test of the silent service
  // lowers it, so that it need not sit through twenty seconds.
  void start(std::chrono::milliseconds timeoutCap = std::chrono::seconds(20)) {
    startApp(timeoutCap);
    // Tall enough for every card of these tests.
    tester().setSurfaceSize({480, 1600});
    app->push([] { return SubscriptionScreen(); });
  }

  // Two steps, the add button and then the menu's entry, with a settle after each so that the menu
  // and the dialog are in place before the next tap. The dialog has to be closed when this is
  // called.
  void openAddressDialog() {
    tester().tap(byKey(Key("subscriptions-add")));
    app->settle();
    tester().tap(byKey(Key("add-menu-subscription")));
    app->settle();
  }
  // The dialog is recognised by its address field, which is in the tree only while the dialog is
  // open.
  bool dialogShown() { return tester().any(byKey(Key("subscription-address-field"))); }
  std::string fieldText() { return tester().textOf(descendant(byKey(Key("subscription-address-field")), find::byType<EditableText>())); }
  void typeAddress(const std::string& address) {
    // Replaces whatever the field holds, which matters because the dialog may open with the text
    // of an earlier, cancelled try.
    tester().enterText(descendant(byKey(Key("subscription-address-field")), find::byType<EditableText>()), address);
    app->settle();
  }
  // Adds through the dialog and waits for the download to end.
  void addByAddress(const std::string& address) {
    openAddressDialog();
    typeAddress(address);
    tester().tap(byKey(Key("subscription-address-add")));
    // Ends when nothing is loading any more, whether the add worked or failed; the caller checks
    // which. A timeout leaves only this helper, not the test.
    ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  }
  // Each card carries its subscription's id as its key, so a lookup inside card(id) cannot match
  // the text of another card.
  Finder card(const std::string& id) { return byKey(Key(id)); }

  SubscriptionServer server;
};

TEST_F(SubscriptionScreenTest, EveryBodyFormOfTheServiceBecomesAnActiveSubscription) {
  start();
  const struct {
    const char* path;
    size_t servers;
    const char* name;
    bool info;
  } cases[] = {
      {"/b64", 2, "Base Service", true},
      {"/bom", 2, "Imported 127.0.0.1", false},
      {"/panel", 2, "Imported 127.0.0.1", true},
      {"/page", 2, "Imported 127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The rows add to one list, so the size is compared with the one before the row and the new
    // entry is looked for at the end.
    const size_t before = xray().subscriptions().size();
    addByAddress(server.url(c.path));
    ASSERT_EQ(xray().subscriptions().size(), before + 1);
    const Subscription& added = xray().subscriptions().back();
    EXPECT_EQ(added.url, server.url(c.path));
    EXPECT_EQ(added.name, c.name);
    EXPECT_EQ(added.configIds.size(), c.servers);
    EXPECT_EQ(added.info.has_value(), c.info);
    // Each add takes the active place over from the one before it.
    EXPECT_EQ(xray().activeSubscriptionId(), added.id);
    EXPECT_FALSE(dialogShown()) << "the dialog closes after the add";
    EXPECT_EQ(xray().error(), "");
    ASSERT_TRUE(tester().any(card(added.id)));
    EXPECT_TRUE(tester().any(descendant(card(added.id), text(std::to_string(c.servers) + " servers"))));
    EXPECT_TRUE(tester().any(descendant(card(added.id), text("Currently Active"))));
  }
  // The service's figures show in the preview row of the subscriptions that carry them.
  const Subscription& base = xray().subscriptions().front();
  EXPECT_TRUE(tester().any(descendant(card(base.id), text("2.00 GB"))));
}

// An address that gives no server adds nothing and leaves the active subscription as it was; the
// dialog stays with what the user typed and says why beneath it, in the interface's words, never
// in the failure's technical text. The list behind keeps its cards.
TEST_F(SubscriptionScreenTest, AnAddressThatGivesNoServerAddsNothingAndSaysWhyBeneathTheText) {
  start();
  // A first add that works provides the active subscription and the card that the failures below
  // must leave alone.
  addByAddress(server.url("/b64"));
  ASSERT_EQ(xray().subscriptions().size(), 1u);
  const std::string active = *xray().activeSubscriptionId();
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/empty", "This address lists no servers"},
      {"/missing", "The subscription server answered with error 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    addByAddress(server.url(c.path));
    EXPECT_EQ(xray().subscriptions().size(), 1u);
    EXPECT_EQ(xray().activeSubscriptionId(), active);
    ASSERT_TRUE(dialogShown()) << "a failed add keeps the dialog";
    EXPECT_EQ(fieldText(), server.url(c.path)) << "with the text typed";
    // Looked for inside the field, so a message anywhere else on the screen would not do.
    EXPECT_TRUE(tester().any(descendant(byKey(Key("subscription-address-field")), text(c.shown))));
    EXPECT_FALSE(tester().any(find::textContaining("Exception")));
    EXPECT_FALSE(tester().any(byKey(Key("subscriptions-error")))) << "the dialog said it: the list is not replaced";
    EXPECT_EQ(xray().error(), "");
    // Closes the dialog so that addByAddress() can open it again in the next row. The failed
    // address stays in the field and is typed over there.
    tester().tap(text("Cancel"));
    app->settle();
    EXPECT_TRUE(tester().any(card(active)));
  }
  // Another text takes the reason away; an add that stores something empties the field.
  addByAddress(server.url("/missing"));
  ASSERT_TRUE(tester().any(text("The subscription server answered with error 404")));
  typeAddress(server.url("/panel"));
  // Typing alone takes the reason away, before the new address is sent.
  EXPECT_FALSE(tester().any(text("The subscription server answered with error 404")));
  tester().tap(byKey(Key("subscription-address-add")));
  // Right after the tap the download may not have begun, and "not loading" would hold too early.
  // The second condition waits for the result: "/b64" and "/panel" make two.
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading() && xray().subscriptions().size() == 2; }));
  EXPECT_FALSE(dialogShown());
  openAddressDialog();
  EXPECT_EQ(fieldText(), "");
}

TEST_F(SubscriptionScreenTest, ASilentServiceEndsInATimeOutAndAddsNothing) {
  // With a cap of 1500 ms the request to a service that never answers ends soon, and ends by the
  // time limit.
  start(std::chrono::milliseconds(1500));
  addByAddress(server.url("/silent"));
  // Nothing half-made is kept from an add that ran out of time, and the address stays in the field
  // for another try.
  EXPECT_TRUE(xray().subscriptions().empty());
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(fieldText(), server.url("/silent"));
  EXPECT_TRUE(tester().any(text("The subscription server did not answer in time")));
}

TEST_F(SubscriptionScreenTest, AnAddressOfBlanksFailsTheDialogsCheck) {
  start();
  openAddressDialog();
  tester().tap(byKey(Key("subscription-address-add")));
  app->settle();
  EXPECT_TRUE(dialogShown()) << "an empty field fails the check";
  EXPECT_TRUE(tester().any(text("Please enter a URL")));

  // Three spaces are not empty as a string, so this passes only if the check trims the text first.
  typeAddress("   ");
  tester().tap(byKey(Key("subscription-address-add")));
  app->settle();
  EXPECT_TRUE(dialogShown()) << "so does a field of blanks";
  EXPECT_TRUE(tester().any(text("Please enter a URL")));
  EXPECT_TRUE(xray().subscriptions().empty());
}

TEST_F(SubscriptionScreenTest, TheDialogKeepsACancelledTextAndEmptiesAfterAnAdd) {
  start();
  openAddressDialog();
  typeAddress(server.url("/b64"));
  // Cancelling closes the dialog but keeps its text: the next opening shows the address again, and
  // it can be sent without typing.
  tester().tap(text("Cancel"));
  app->settle();
  EXPECT_FALSE(dialogShown());
  openAddressDialog();
  EXPECT_EQ(fieldText(), server.url("/b64"));
  tester().tap(byKey(Key("subscription-address-add")));
  // Waits for the subscription as well as for the end of loading, which alone could already hold
  // before the download starts.
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading() && !xray().subscriptions().empty(); }));
  openAddressDialog();
  // Only an add that stored something empties the field.
  EXPECT_EQ(fieldText(), "");
}

TEST_F(SubscriptionScreenTest, AddCannotBePressedAgainWhileAnAddRuns) {
  start();
  openAddressDialog();
  typeAddress(server.url("/held"));
  tester().tap(byKey(Key("subscription-address-add")));
  // From here the request is known to be held by the server, so the add is running while the
  // button is looked at and tapped again.
  ASSERT_TRUE(app->waitFor([&] { return server.heldRequests() == 1; }));
  EXPECT_EQ(tester().isEnabled(byKey(Key("subscription-address-add"))), false);
  tester().tap(byKey(Key("subscription-address-add")));
  app->settle();
  server.release();
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  EXPECT_EQ(xray().subscriptions().size(), 1u);
  // Requests already released still count, so 1 means that the second tap sent nothing.
  EXPECT_EQ(server.heldRequests(), 1);
  EXPECT_FALSE(dialogShown());
}

TEST_F(SubscriptionScreenTest, ClosingTheDialogDuringAnAddLeavesTheListOpen) {
  start();
  openAddressDialog();
  typeAddress(server.url("/held"));
  tester().tap(byKey(Key("subscription-address-add")));
  ASSERT_TRUE(app->waitFor([&] { return server.heldRequests() == 1; }));
  // The dialog goes while the request is still held. When the add then ends it has no dialog to
  // close, and closing the topmost page without looking would take the list itself away.
  tester().tap(text("Cancel"));
  app->settle();
  server.release();
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  EXPECT_TRUE(tester().any(find::byType<SubscriptionScreen>())) << "the end of the add closes nothing else";
  // Cancel closes the dialog only; the running add is not stopped and its subscription is stored.
  EXPECT_EQ(xray().subscriptions().size(), 1u);
}

TEST_F(SubscriptionScreenTest, PreviewRowsFollowTheServiceFigures) {
  SubscriptionInfo unlimited = sampleInfo(12);
  // The status wins over the days: this one still carries 12 days, but its card must say
  // "Unlimited" and not "12d".
  unlimited.userStatus = "unlimited";
  SubscriptionInfo inactive = sampleInfo(0, "3.10 GB");
  inactive.isActive = false;
  // Seeded before the start, so the app finds the four at once. They stand for one with days left,
  // one without limit, one that has ended and one pasted link without figures.
  seedSubscriptions(world,
                    {seededSubscription("s-days", "Days", "https://a.quorvel.test/s", kTwoLinks, sampleInfo(5)),
                     seededSubscription("s-unlimited", "Unlimited plan", "https://b.quorvel.test/s", kOneLink, unlimited),
                     seededSubscription("s-inactive", "Ended", "https://c.quorvel.test/s", {}, inactive),
                     seededSubscription("s-plain", "Pasted", "trojan://p@127.0.0.9:443#X", {})},
                    "s-days");
  start();
  EXPECT_TRUE(tester().any(descendant(card("s-days"), text("5d"))));
  EXPECT_TRUE(tester().any(descendant(card("s-days"), text("12.40 GB"))));
  EXPECT_TRUE(tester().any(descendant(card("s-unlimited"), text("Unlimited"))));
  EXPECT_FALSE(tester().any(descendant(card("s-unlimited"), text("12d"))));
  EXPECT_TRUE(tester().any(descendant(card("s-inactive"), text("Inactive"))));
  EXPECT_TRUE(tester().any(descendant(card("s-inactive"), text("0d"))));
  // Icons are looked for here, since without figures there is no known text whose absence could be
  // checked. The clock and the data icon belong to the preview row.
  EXPECT_FALSE(tester().any(descendant(card("s-plain"), find::byIcon(Icons::clock))))
      << "no preview row without the service's figures";
  EXPECT_FALSE(tester().any(descendant(card("s-plain"), find::byIcon(Icons::dataUsage))));
  EXPECT_TRUE(tester().any(descendant(card("s-days"), text("Updated: March 05, 2026 09:07"))));
  EXPECT_TRUE(tester().any(descendant(card("s-days"), text("2 servers"))));
  EXPECT_TRUE(tester().any(descendant(card("s-days"), byKey(Key("subscription-active-chip")))));
  // The chip marks the active card alone; every other card offers "Set Active" in its place, as
  // checked next.
  EXPECT_FALSE(tester().any(descendant(card("s-unlimited"), byKey(Key("subscription-active-chip")))));
  EXPECT_TRUE(tester().any(descendant(card("s-unlimited"), text("Set Active"))));
}

TEST_F(SubscriptionScreenTest, DeletingTheActiveSubscriptionLeavesNoneActive) {
  seedSubscriptions(world,
                    {seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kTwoLinks),
                     seededSubscription("s-b", "Work", "https://b.quorvel.test/s", kOneLink)},
                    "s-a");
  start();
  tester().tap(descendant(card("s-a"), byTooltip("Delete")));
  app->settle();
  // The question names the subscription and how many servers go with it, both from the card that
  // was tapped.
  EXPECT_TRUE(tester().any(text("Are you sure you want to delete \"Home\"?")));
  EXPECT_TRUE(tester().any(text("This will also remove 2 server configurations from this subscription.")));
  tester().tap(byKey(Key("subscription-delete-confirm")));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "Subscription \"Home\" and 2 servers removed");
  // The message is set to stay three seconds.
  EXPECT_EQ(app->messenger().currentSnackBar()->duration, Duration(3000));
  // The place stays empty: "Work" is not made active in its stead and its card still offers "Set
  // Active".
  EXPECT_EQ(xray().activeSubscriptionId(), std::nullopt);
  EXPECT_FALSE(tester().any(card("s-a")));
  EXPECT_FALSE(tester().any(byKey(Key("subscription-active-chip"))));
  EXPECT_FALSE(tester().any(text("Currently Active")));
  EXPECT_TRUE(tester().any(descendant(card("s-b"), text("Set Active"))));
  // Of the three servers seeded, the two of "Home" go with it and the one of "Work" remains.
  EXPECT_EQ(xray().configs().size(), 1u);
}

TEST_F(SubscriptionScreenTest, TheDeleteMessageShowsAlsoWhenTheRemovalFails) {
  seedSubscriptions(world, {seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kTwoLinks)}, "s-a");
  start();
  // Set only after the start, so the seeds are loaded normally and the removal is what meets the
  // refusing store.
  world.store->failWrites("disk full");
  tester().tap(descendant(card("s-a"), byTooltip("Delete")));
  app->settle();
  tester().tap(byKey(Key("subscription-delete-confirm")));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "Subscription \"Home\" and 2 servers removed");
  // Only the beginning is compared, as the reason follows it. The message of the bar and this
  // error stand side by side: the first names what was asked for, the second is shown in place of
  // the list with an OK button.
  EXPECT_EQ(xray().error().rfind("Failed to remove subscription: ", 0), 0u) << xray().error();
  EXPECT_TRUE(tester().any(byKey(Key("subscriptions-error-ok"))));
}

TEST_F(SubscriptionScreenTest, CancellingTheDeleteKeepsTheSubscription) {
  seedSubscriptions(world, {seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kTwoLinks)}, "s-a");
  start();
  tester().tap(descendant(card("s-a"), byTooltip("Delete")));
  app->settle();
  tester().tap(text("Cancel"));
  app->settle();
  // Backing out of the question leaves the card and the stored subscription, and shows no message.
  EXPECT_TRUE(tester().any(card("s-a")));
  EXPECT_EQ(xray().subscriptions().size(), 1u);
  EXPECT_EQ(app->shownMessage(), "");
}

TEST_F(SubscriptionScreenTest, ALongPressActivatesAgainAndSaysSoEveryTime) {
  seedSubscriptions(world,
                    {seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kTwoLinks),
                     seededSubscription("s-b", "Work", "https://b.quorvel.test/s", kOneLink)},
                    "s-a");
  start();
  // Taken after the start, so that writes made while starting are not mistaken for the one the
  // long press makes.
  const int writesBefore = world.store->writes();
  // "Home" is active already. The press must store the choice and tell it all the same, not skip
  // it as no change.
  tester().longPress(card("s-a"));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "Active subscription: Home");
  EXPECT_GT(world.store->writes(), writesBefore) << "the choice is stored again";
  // With the first message gone, the same text below can come only from the second press.
  app->messenger().clearSnackBars();
  app->settle();
  tester().longPress(card("s-a"));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "Active subscription: Home");

  // The other way to activate, the button on the card, moves the mark from one card to the other.
  tester().tap(descendant(card("s-b"), text("Set Active")));
  app->settle();
  EXPECT_EQ(xray().activeSubscriptionId(), "s-b");
  EXPECT_TRUE(tester().any(descendant(card("s-b"), text("Currently Active"))));
  EXPECT_TRUE(tester().any(descendant(card("s-a"), text("Set Active"))));
}

// The failures of other screens' actions were told there: a failed connect (on Home) and a failed
// refresh of the Home tab never come back here in place of the list.
TEST_F(SubscriptionScreenTest, FailuresOfOtherScreensNeverReplaceTheList) {
  seedSubscriptions(world, {seededSubscription("s-a", "Home", server.url("/missing"), kTwoLinks)}, "s-a");
  // Makes the plugin's start call fail, so the connect below ends in an error without a real core.
  world.plugin.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe");
  start();
  unawaited(xray().connectToServer(xray().configs().front(), "", "", ""));
  app->settle();
  // The error has to be there first; otherwise its absence from the list would prove nothing.
  ASSERT_EQ(xray().error(), "Failed to connect to server");
  EXPECT_TRUE(tester().any(card("s-a")));
  EXPECT_FALSE(tester().any(byKey(Key("subscriptions-error"))));

  // This update is asked of the provider directly and not through the card, as another screen
  // would do it. The list must tell the two apart although the provider's error text is the same
  // kind.
  auto refreshed = xray().refreshSubscription(xray().subscriptions().front(), false);
  ASSERT_TRUE(app->waitFor([&] { return refreshed.isCompleted(); }));
  ASSERT_EQ(xray().error().rfind("Failed to update subscription: ", 0), 0u) << xray().error();
  EXPECT_TRUE(tester().any(card("s-a")));
  EXPECT_FALSE(tester().any(byKey(Key("subscriptions-error"))));
  EXPECT_FALSE(tester().any(text("The subscription server answered with error 404")));
}

// A card's own update that fails is told here, in place of the list, until OK.
TEST_F(SubscriptionScreenTest, ACardsFailedUpdateIsToldInPlaceUntilOk) {
  seedSubscriptions(world, {seededSubscription("s-a", "Home", server.url("/missing"), kTwoLinks)}, "s-a");
  start();
  xray().clearError();  // the start's refresh of the active subscription is the Home tab's
  app->settle();
  tester().tap(descendant(card("s-a"), byTooltip("Update")));
  // The update downloads from the server, so its error is waited for and not expected right after
  // the tap.
  ASSERT_TRUE(app->waitFor([&] { return tester().any(byKey(Key("subscriptions-error"))); }));
  EXPECT_EQ(tester().textOf(byKey(Key("subscriptions-error"))), "The subscription server answered with error 404");
  // The error stands instead of the cards, not above them. OK brings them back and clears the
  // provider's error as well.
  EXPECT_FALSE(tester().any(card("s-a")));
  tester().tap(byKey(Key("subscriptions-error-ok")));
  app->settle();
  EXPECT_TRUE(tester().any(card("s-a")));
  EXPECT_EQ(xray().error(), "") << "its text in the connection state goes with it";
}

TEST_F(SubscriptionScreenTest, TheUpdateButtonDownloadsTheSubscriptionAgain) {
  start();
  addByAddress(server.url("/changing"));
  // Copied, because the update may replace the entry a reference would point into. The card is
  // found under this same id afterwards, so an update keeps the id.
  const std::string id = xray().subscriptions().front().id;
  EXPECT_TRUE(tester().any(descendant(card(id), text("2 servers"))));
  tester().tap(descendant(card(id), byTooltip("Update")));
  // Waits for the new count itself: "/changing" lists two servers the first time and three the
  // second, so 3 can come only from a second download.
  ASSERT_TRUE(app->waitFor([&] { return xray().subscriptions().front().configIds.size() == 3; }));
  EXPECT_TRUE(tester().any(descendant(card(id), text("3 servers"))));
}

TEST_F(SubscriptionScreenTest, TheCardOpensItsDetailsAndTheMenuTheAddScreen) {
  seedSubscriptions(world, {seededSubscription("s-a", "Home", "https://a.quorvel.test/s", kTwoLinks)}, "s-a");
  start();
  // A short tap opens the details, while the long press of the test above activates.
  tester().tap(card("s-a"));
  app->settle();
  EXPECT_TRUE(tester().any(find::byType<SubscriptionDetailsScreen>()));
  EXPECT_TRUE(tester().any(text("Basic Information")));
  // The details cover the list, so it must be back on top before its add button can be tapped.
  ASSERT_TRUE(tester().back());
  app->settle();
  tester().tap(byKey(Key("subscriptions-add")));
  app->settle();
  tester().tap(byKey(Key("add-menu-config")));
  app->settle();
  EXPECT_TRUE(tester().any(find::byType<AddConfigScreen>()));
}

TEST_F(SubscriptionScreenTest, TheEmptyListOffersTheAddMenu) {
  start();
  EXPECT_TRUE(tester().any(text("No subscriptions found")));
  // The empty list has an add button of its own, with its own key, which opens the menu too.
  tester().tap(byKey(Key("subscriptions-empty-add")));
  app->settle();
  EXPECT_TRUE(tester().any(text("Manually add server configuration")));
}

TEST(SubscriptionDate, FieldsOfTheValueAsItIsHeldInTheInterfacesLanguage) {
  // Nothing below names the clock, but the local times depend on its offset of 180 minutes: 06:07
  // UTC is 09:07 here.
  toolkit::FakeClock clock(toolkit::Clock::fromUtc(2026, 3, 5, 6, 7), std::chrono::minutes(180));
  const AppLocalizations english({"en", ""});
  const AppLocalizations russian({"ru", ""});
  struct Case {
    DateTime value;
    const char* english;
    const char* russian;
  };
  // A value is written with the fields it holds: the UTC one of December 31 stays at 23:59, while
  // toLocal() turns 22:00 UTC into 01:00 of the next day. English pads the day to two digits and
  // Russian does not. The last row shows that a year of five digits is not cut.
  const Case cases[] = {
      {DateTime::local(2026, 3, 5, 9, 7), "March 05, 2026 09:07", "5 марта 2026, 09:07"},
      {DateTime::utc(2026, 12, 31, 23, 59), "December 31, 2026 23:59", "31 декабря 2026, 23:59"},
      {DateTime::utc(2026, 3, 5, 22, 0).toLocal(), "March 06, 2026 01:00", "6 марта 2026, 01:00"},
      {DateTime::utc(12026, 1, 2, 3, 4), "January 02, 12026 03:04", "2 января 12026, 03:04"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatSubscriptionDate(english, c.value), c.english);
    EXPECT_EQ(formatSubscriptionDate(russian, c.value), c.russian);
  }
}

}  // namespace
}  // namespace app::testing
