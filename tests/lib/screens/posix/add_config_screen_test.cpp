// Adding a pasted configuration or address as a subscription of its own.
#include "lib/ui/screens/add_config_screen.h"

#include <gtest/gtest.h>

#include "lib/engine/xray_provider.h"
#include "lib/utils/text.h"
#include "tests/lib/screens/posix/subscription_server.h"
#include "tests/lib/screens/screen_harness.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byKey;
using find::byTooltip;
using find::descendant;
using find::text;

const std::string kVless = "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.31:443?security=tls&type=tcp#Amsterdam";
// The test of the log searches every line for this password and this host, so both must stay texts
// that nothing else would log.
const std::string kTrojan = "trojan://fixture-secret@127.0.0.32:443?sni=de.quorvel.test#Frankfurt";
const std::string kShadowsocks = "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@127.0.0.33:8388#Warsaw";

// Drives the add screen against a SubscriptionServer on the loopback address. A test calls
// start(), types with fill(), sends with submit() and then compares three places: the screen
// (still open, with or without an error), the message bar, and the subscriptions held by xray(). A
// successful add closes the screen, so a test that goes on adding has to call open() again.
class AddConfigScreenTest : public LoopbackScreenTest {
 protected:
  void start() {
    startApp();
    open();
  }
  void open() { app->push([] { return AddConfigScreen(); }); }
  bool shown() { return tester().any(find::byType<AddConfigScreen>()); }
  // The key sits on the form field, while the text is held by the EditableText inside it, so
  // typing and reading both go through the inner widget.
  Finder field(const char* key) { return descendant(byKey(Key(key)), find::byType<EditableText>()); }
  void fill(const std::string& link, const std::string& name = "") {
    // An empty name leaves the name field untouched and does not clear it; only the link is always
    // replaced.
    if (!name.empty()) tester().enterText(field("add-config-name"), name);
    tester().enterText(field("add-config-link"), link);
    app->settle();
  }
  void submit() {
    tester().tap(byKey(Key("add-config-submit")));
    // When the form turns the input down nothing is loading, and the wait ends at once. An ASSERT
    // in a helper leaves only the helper, so a timeout is recorded here but the calling test runs
    // on.
    ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  }
  std::string errorShown() {
    return tester().any(byKey(Key("add-config-error"))) ? tester().textOf(byKey(Key("add-config-error"))) : "";
  }

  SubscriptionServer server;
};

TEST_F(AddConfigScreenTest, NamesAndDefaultNames) {
  start();
  // Each row gives the text typed, the name typed, the name expected and the number of servers.
  // kVless comes three times, and each time it must become a new subscription: equal links are not
  // merged. A name of blanks counts as no name, and the blanks around "Office" are cut off.
  const struct {
    std::string link;
    std::string name;
    std::string stored;
    size_t servers;
  } cases[] = {
      {kVless, "", "Manual Config", 1},
      {kTrojan, "", "Manual Config", 1},
      {kShadowsocks, "", "Manual Config", 1},
      {"  " + kVless + "\n", "", "Manual Config", 1},
      {server.url("/bom"), "", "Manual Subscription", 2},
      {kVless, "   ", "Manual Config", 1},
      {kTrojan, "  Office  ", "Office", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " / '" + c.name + "'");
    const size_t before = xray().subscriptions().size();
    fill(c.link, c.name);
    submit();
    ASSERT_EQ(xray().subscriptions().size(), before + 1);
    // New subscriptions are appended, so the one just added is the last.
    const Subscription& added = xray().subscriptions().back();
    EXPECT_EQ(added.name, c.stored);
    // The row with blanks before and a line break after the link shows the point: the address is
    // stored trimmed, though it was typed with them.
    EXPECT_EQ(added.url, trimUnicode(c.link));
    EXPECT_EQ(added.configIds.size(), c.servers);
    EXPECT_EQ(xray().activeSubscriptionId(), added.id);
    EXPECT_FALSE(shown()) << "the screen closes after an add";
    EXPECT_EQ(app->shownMessage(), "Subscription added");
    // Makes ready for the next row: the old message would satisfy the next check by itself, and
    // the screen has closed and must be pushed again.
    app->messenger().clearSnackBars();
    xray().clearError();
    open();
  }
}

TEST_F(AddConfigScreenTest, PasteReplacesTheFieldOnlyWhenTheClipboardHoldsText) {
  start();
  fill("typed");
  tester().tap(byTooltip("Paste from clipboard"));
  app->settle();
  // With no text to paste, the field keeps what was typed and is not emptied.
  EXPECT_EQ(tester().textOf(field("add-config-link")), "typed") << "no text on the clipboard";
  unawaited(world.clipboard->setText("  " + kTrojan + "\n"));
  tester().tap(byTooltip("Paste from clipboard"));
  app->settle();
  // Pasting does not trim; the blanks and the line break stay in the field and are cut only when
  // the address is stored.
  EXPECT_EQ(tester().textOf(field("add-config-link")), "  " + kTrojan + "\n") << "pasted unchanged";
}

TEST_F(AddConfigScreenTest, ALongPastedLineIsLaidOutInProportionToItsLength) {
  // Work is counted, not timed: every byte handed to the shaper is a shaping by the platform's
  // fonts in the real program.
  static CountingTextShaper shaper;
  start();
  // 91 characters of link and 65536 of filling make 65627 bytes in one line.
  const std::string link = kVless + std::string(64 * 1024, 'x');
  unawaited(world.clipboard->setText(link));
  // Installed after the start, so the bytes counted begin with the paste and leave out the first
  // layout of the screen.
  TextShaper::setCurrent(&shaper);
  tester().tap(byTooltip("Paste from clipboard"));
  app->settle();
  EXPECT_EQ(tester().textOf(field("add-config-link")), link);
  // The limit is 8 times 65627, or 525016 bytes. Work that grew with the square of the length
  // would come to billions.
  EXPECT_LE(shaper.shapedBytes, 8 * link.size()) << "the paste is laid out in a few passes over its text";

  shaper.shapedBytes = 0;
  // Ten frames half a second apart, five seconds in all, in which the caret blinks. One more
  // layout of the line would take over 65000 bytes, far above the 2048 allowed.
  for (int frame = 0; frame < 10; ++frame) tester().pump(std::chrono::milliseconds(500));
  EXPECT_LE(shaper.shapedBytes, 2 * 1024u) << "frames of a blinking caret do not lay the text out again";
  // Takes the counting shaper out again, so that later tests do not run with it.
  TextShaper::setCurrent(nullptr);
}

TEST_F(AddConfigScreenTest, TheLogGetsTheSchemeAndNothingElseOfTheLink) {
  start();
  fill(kTrojan);
  submit();
  EXPECT_TRUE(app->logged("Adding config as subscription: trojan"));
  // The whole log is searched, not just the line of the add, since any other step of the add could
  // have written the link.
  for (const std::string& line : app->logLines()) {
    EXPECT_EQ(line.find("fixture-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("127.0.0.32"), std::string::npos) << line;
  }
  const struct {
    const char* address;
    const char* line;
  } cases[] = {
      {"trojan://p@h:1", "Adding config as subscription: trojan"},
      {"https://a.quorvel.test/s?token=x", "Adding config as subscription: https"},
      {"no scheme here", "Adding config as subscription: "},
      {"://lonely", "Adding config as subscription: "},
      {"token 123 vless://u@h:1", "Adding config as subscription: "},
  };
  for (const auto& c : cases) EXPECT_EQ(addConfigLogLine(c.address), c.line) << c.address;
}

TEST_F(AddConfigScreenTest, AnEmptyFieldFailsTheFormAndAddsNothing) {
  start();
  // Tapped directly and not through submit(), as no add begins that could be waited for.
  tester().tap(byKey(Key("add-config-submit")));
  app->settle();
  EXPECT_TRUE(tester().any(text("Please enter a configuration")));
  EXPECT_TRUE(xray().subscriptions().empty());
  EXPECT_TRUE(shown());
}

TEST_F(AddConfigScreenTest, NothingAddedKeepsTheScreenAndSaysWhy) {
  start();
  // Blanks get the same message as an empty field.
  fill("   ");
  submit();
  EXPECT_TRUE(shown()) << "blanks add nothing: the screen stays";
  EXPECT_TRUE(tester().any(text("Please enter a configuration")));
  EXPECT_EQ(app->shownMessage(), "");
  EXPECT_TRUE(xray().subscriptions().empty());

  // Set after the start, so only the add that follows meets the refusing store.
  world.store->failWrites("disk full");
  fill(kVless);
  submit();
  EXPECT_TRUE(shown()) << "a store that refuses the subscription adds nothing";
  // The reason given is the screen's own sentence; the store's "disk full" does not appear in it.
  EXPECT_EQ(errorShown(), "The subscription could not be saved");
  EXPECT_EQ(app->shownMessage(), "");
}

// Text or an address that gives no server stores nothing and leaves the active subscription as
// it was; the screen stays and says why in the string table's words.
TEST_F(AddConfigScreenTest, WhatGivesNoServerStoresNothingAndSaysWhy) {
  start();
  fill(kVless);
  submit();
  // The test stops here when the first add failed, because the next line reads the active id out
  // of an optional.
  ASSERT_EQ(xray().subscriptions().size(), 1u);
  const std::string active = *xray().activeSubscriptionId();
  app->messenger().clearSnackBars();
  // The first add closed the screen, so it is opened once more for the rows below.
  open();
  app->settle();
  // The rows cover plain text, a link with a damaged body, a scheme in capitals, which is not
  // recognised, several damaged links on separate lines, and two addresses whose answers hold no
  // server. The screen stays open from row to row, and fill() replaces the text of the row before.
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"some text without any link", "No server found in this text"},
      {"vmess://eyJhZGQiOiJoIiwicG9ydCI6NDQz", "No server found in this text"},
      {"VLESS://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.31:443#Caps", "No server found in this text"},
      {"vless://\ntrojan://@:443\nss://%%%zz@:8388", "No server found in this text"},
      {server.url("/empty"), "This address lists no servers"},
      {server.url("/missing"), "The subscription server answered with error 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fill(c.text);
    submit();
    EXPECT_TRUE(shown());
    EXPECT_EQ(errorShown(), c.shown);
    EXPECT_EQ(tester().textOf(field("add-config-link")), c.text) << "what the user typed stays";
    EXPECT_EQ(app->shownMessage(), "");
    EXPECT_EQ(xray().subscriptions().size(), 1u);
    EXPECT_EQ(xray().activeSubscriptionId(), active);
    // An error left here would be told a second time by the subscription list.
    EXPECT_EQ(xray().error(), "") << "the screen said it: the list has nothing to report";
  }
  fill(kVless);
  // The new text is only typed, not sent: the change alone removes the error.
  EXPECT_FALSE(tester().any(byKey(Key("add-config-error")))) << "another text takes the error away";
}

TEST_F(AddConfigScreenTest, TheButtonCannotStartASecondAddWhileOneRuns) {
  start();
  fill(server.url("/held"));
  tester().tap(byKey(Key("add-config-submit")));
  // Waits until the request has reached the server, which keeps its answer back until release().
  // Only then is the add certain to be under way.
  ASSERT_TRUE(app->waitFor([&] { return server.heldRequests() == 1; }));
  EXPECT_EQ(tester().isEnabled(byKey(Key("add-config-submit"))), false);
  tester().tap(byKey(Key("add-config-submit")));
  server.release();
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  EXPECT_EQ(xray().subscriptions().size(), 1u);
  // The count still stands at 1 after the release, so it tells how many requests ever came: a
  // second add would have made it 2.
  EXPECT_EQ(server.heldRequests(), 1);
  EXPECT_FALSE(shown());
}

TEST_F(AddConfigScreenTest, AnAddThatEndsAfterTheScreenWentShowsNothing) {
  start();
  fill(server.url("/held"));
  tester().tap(byKey(Key("add-config-submit")));
  ASSERT_TRUE(app->waitFor([&] { return server.heldRequests() == 1; }));
  // The screen is left while its request is held, so the answer finds no screen to close and none
  // to show a message.
  ASSERT_TRUE(tester().back());
  app->settle();
  EXPECT_FALSE(shown());
  server.release();
  ASSERT_TRUE(app->waitFor([&] { return !xray().isLoading(); }));
  EXPECT_EQ(app->shownMessage(), "");
  EXPECT_EQ(xray().subscriptions().size(), 1u) << "the add itself goes on";
}

TEST(AddConfigNaming, DefaultNamesByScheme) {
  // The scheme is compared with its case: "VMESS" and "Trojan" are not taken for configuration
  // links and get the name of a subscription, as does a scheme the list does not know.
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"vmess://eyJ2IjoiMiJ9", "Manual Config"},        {"vless://u@h:1", "Manual Config"},
      {"trojan://p@h:1", "Manual Config"},              {"ss://bTpw@h:1", "Manual Config"},
      {"VMESS://eyJ2IjoiMiJ9", "Manual Subscription"},  {"Trojan://p@h:1", "Manual Subscription"},
      {"https://a.quorvel.test/s", "Manual Subscription"}, {"hysteria2://x@h:1", "Manual Subscription"},
      {"", "Manual Subscription"},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultConfigName(c.address), c.name) << c.address;
  EXPECT_EQ(configNameFor("vless://u@h:1", " \t "), "Manual Config");
  // The bytes C2 A0 are a no-break space in UTF-8. Trimming that knew only ASCII blanks would
  // leave them around the name.
  EXPECT_EQ(configNameFor("vless://u@h:1", "\xC2\xA0Office\xC2\xA0"), "Office");
}

}  // namespace
}  // namespace app::testing
