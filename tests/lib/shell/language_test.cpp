// The string table lookup, the language state and the language dialog.
#include <gtest/gtest.h>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/widgets/language_selection_dialog.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/dialogs.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using toolkit::Locale;
using toolkit::find::byKey;
using toolkit::find::text;

// A form replaces the whole pattern, not just the noun, so each one repeats both placeholders.
constexpr l10n::PluralForm kEnglishServers[] = {{"one", "{count} server of {name}"}, {"other", "{count} servers of {name}"}};
// Russian needs three forms: 21 takes "one", 2 takes "few" and 11 takes "many". There is no
// "other" form here, so a count of 1.5 shows what happens when none of the three fits.
constexpr l10n::PluralForm kRussianServers[] = {
    {"one", "{count} сервер {name}"}, {"few", "{count} сервера {name}"}, {"many", "{count} серверов {name}"}};
constexpr l10n::PluralForm kEnglishDays[] = {{"one", "{days} day"}, {"other", "{days} days"}};
// The two tables lack different keys on purpose, so the fallback can be seen. A counted entry also
// names the parameter that is counted and its forms; its plain pattern serves when that parameter
// is missing, as in "{count} servers of 1".
constexpr l10n::StringEntry kEnglish[] = {
    {"general.copy", "Copy"},
    {"update.size", "{received} of {total} MB"},
    {"chain", "{first} then {second}"},
    {"twice", "{n} and {n}"},
    {"servers", "{count} servers of {name}", "count", kEnglishServers},
    {"days", "{days} days", "days", kEnglishDays},
};
// Has no "general.copy", "twice" or "days", which must then come from English, while
// "settings.tab.tun" exists here alone and gives an English reader the bare key.
constexpr l10n::StringEntry kRussian[] = {
    {"update.size", "{received} из {total} МБ"},
    {"settings.tab.tun", "TUN"},
    {"chain", "{first}, затем {second}"},
    {"servers", "{count} серверов {name}", "count", kRussianServers},
};
constexpr l10n::StringTable kTables[] = {{"en", kEnglish}, {"ru", kRussian}};

// Parameters are filled in the order they are given, each over the result of the one before. With
// first as "{second}" and then second as "B", "{first} then {second}" becomes "{second} then
// {second}" and ends as "B then B". With second as "{first}" given before first as "A", it ends as
// "A then A".
TEST(Translate, FallsBackFromTheLanguageToEnglishToTheKeyAndFillsParametersInOrder) {
  // The lookup runs over the small tables above, so these expectations do not move when the
  // product's texts change.
  const l10n::StringLookup strings(kTables);
  struct Case {
    const char* name;
    Locale locale;
    const char* key;
    TrParams params;
    std::string expected;
  };
  // The counted cases give numbers to both parameters to show which one decides: with name 2 and
  // count 1 the result is "1 server of 2", whichever comes first. The last case falls back to the
  // English entry and so uses the English forms, although the locale is Russian.
  const Case cases[] = {
      {"Russian lacks it: English", {"ru", ""}, "general.copy", {}, "Copy"},
      {"English lacks it: the key", {"en", ""}, "settings.tab.tun", {}, "settings.tab.tun"},
      {"only Russian has it", {"ru", "RU"}, "settings.tab.tun", {}, "TUN"},
      {"no language has it, parameters or not", {"ru", ""}, "nowhere.key", {{"x", "1"}}, "nowhere.key"},
      {"both placeholders", {"en", ""}, "update.size", {{"received", "1.5"}, {"total", "20"}}, "1.5 of 20 MB"},
      {"Russian pattern", {"ru", ""}, "update.size", {{"received", "1.5"}, {"total", "20"}}, "1.5 из 20 МБ"},
      {"a value naming a later placeholder is replaced again",
       {"en", ""},
       "chain",
       {{"first", "{second}"}, {"second", "B"}},
       "B then B"},
      {"an earlier placeholder in a later value stays",
       {"en", ""},
       "chain",
       {{"second", "{first}"}, {"first", "A"}},
       "A then A"},
      {"every occurrence", {"en", ""}, "twice", {{"n", "7"}}, "7 and 7"},
      {"placeholder without a parameter stays, parameter without one does nothing",
       {"en", ""},
       "chain",
       {{"first", "1"}, {"third", "3"}},
       "1 then {second}"},
      {"another language uses English", {"de", "DE"}, "update.size", {{"received", "1"}, {"total", "2"}}, "1 of 2 MB"},
      {"a language code in capitals", {"RU", ""}, "settings.tab.tun", {}, "TUN"},
      {"counted: English one", {"en", ""}, "servers", {{"name", "2"}, {"count", "1"}}, "1 server of 2"},
      {"counted: English other", {"en", ""}, "servers", {{"count", "21"}, {"name", "1"}}, "21 servers of 1"},
      {"counted: Russian one", {"ru", ""}, "servers", {{"count", "21"}, {"name", "X"}}, "21 сервер X"},
      {"counted: Russian few", {"ru", ""}, "servers", {{"count", "2"}, {"name", "X"}}, "2 сервера X"},
      {"counted: Russian many", {"ru", ""}, "servers", {{"count", "11"}, {"name", "X"}}, "11 серверов X"},
      {"counted: no whole number takes the other form", {"ru", ""}, "servers", {{"count", "1.5"}}, "1.5 серверов {name}"},
      {"counted: without its parameter, the other form", {"en", ""}, "servers", {{"name", "1"}}, "{count} servers of 1"},
      {"counted in English only: English rules", {"ru", ""}, "days", {{"days", "1"}}, "1 day"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppLocalizations::translate(strings, c.locale, c.key, c.params), c.expected) << c.name;
  }
}

TEST(Translate, TheBuiltInTablesAreInTheLibrary) {
  EXPECT_EQ(AppLocalizations(Locale{"ru", ""}).tr("tabs.home"), "Главная");
  EXPECT_EQ(AppLocalizations(Locale{"en", ""}).tr("tabs.home"), "Home");
  // A language the application does not support still gets a readable text instead of the bare
  // key.
  EXPECT_EQ(AppLocalizations(Locale{"de", ""}).tr("app.title"), "Quorvel");
}

TEST(Translate, TheBuiltInCountedTextsAgreeWithTheirCount) {
  const AppLocalizations en(Locale{"en", ""});
  const AppLocalizations ru(Locale{"ru", ""});
  EXPECT_EQ(en.tr("subscriptions.serverCount", {{"count", "1"}}), "1 server");
  EXPECT_EQ(en.tr("subscriptions.serverCount", {{"count", "11"}}), "11 servers");
  EXPECT_EQ(en.tr("subscriptionDetails.daysValue", {{"days", "1"}}), "1 day");
  EXPECT_EQ(ru.tr("subscriptions.serverCount", {{"count", "1"}}), "1 сервер");
  EXPECT_EQ(ru.tr("subscriptions.serverCount", {{"count", "2"}}), "2 сервера");
  // The last digits decide the Russian form: 152 ends in 2 and takes the same form as 2. In 111
  // the ending 11 outweighs the final 1, so it takes the form for many and not the one for 1.
  EXPECT_EQ(ru.tr("subscriptionDetails.daysValue", {{"days", "152"}}), "152 дня");
  EXPECT_EQ(ru.tr("subscriptionDetails.daysValue", {{"days", "2"}}), "2 дня");
  EXPECT_EQ(ru.tr("subscriptionDetails.daysValue", {{"days", "111"}}), "111 дней");
  // The counted noun sits inside a longer sentence here, so the form is chosen by the count while
  // the name is filled in as in any other text.
  EXPECT_EQ(ru.tr("subscriptions.deleteToast", {{"name", "X"}, {"count", "1"}}), "Подписка «X» и 1 сервер удалены");
}

TEST(Translate, TheLoaderTakesEnglishAndRussianOfAnyCountryAtOnceAndNeverReloads) {
  auto delegate = AppLocalizations::delegate();
  // Support depends on the language code alone, so a country such as UA with Russian makes no
  // difference.
  for (const Locale& locale : {Locale{"en", ""}, Locale{"en", "US"}, Locale{"ru", ""}, Locale{"ru", "UA"}}) {
    EXPECT_TRUE(delegate->isSupported(locale)) << locale.tag();
  }
  EXPECT_FALSE(delegate->isSupported(Locale{"de", ""}));
  // The result is ready when the call returns, with no future to wait for. It comes back as a
  // general type and is cast to the one the delegate makes.
  auto loaded = std::static_pointer_cast<AppLocalizations>(delegate->loadAny(Locale{"ru", "RU"}));
  ASSERT_TRUE(loaded);
  // The loaded object keeps the locale as it was asked for, country included, although the lookup
  // goes by language.
  EXPECT_EQ(loaded->locale, (Locale{"ru", "RU"}));
  EXPECT_FALSE(delegate->shouldReload(*delegate));
}

// The language state over an in-memory store, without the application.
class LocaleState : public ::testing::Test {
 protected:
  // Builds the provider over whatever `store` points to at the call, so a test that wants a fresh
  // store must replace it first. Log lines and notifications land in the fixture's members, which
  // the provider's callbacks reach through `this`.
  std::shared_ptr<LocaleProvider> make(Locale system) {
    auto provider = std::make_shared<LocaleProvider>(
        SharedPreferences::of(store), [system] { return system; },
        [this](const std::string& line) { logged.push_back(line); });
    provider->addListener([this] { ++notifications; });
    return provider;
  }
  // Runs the loop to rest to get the answer, so other work waiting on the loop is finished as
  // well.
  std::optional<std::string> stored(const std::string& key) {
    auto value = store->getString(key);
    loop.runUntilIdle();
    return value.get();
  }
  void put(const std::string& key, const std::string& value) {
    auto written = store->setString(key, value);
    loop.runUntilIdle();
    // Taking the result raises the error of a failed write, so a broken set-up stops the test here
    // and not in a later expectation.
    written.get();
  }

  // Declared first, so it is destroyed last, after the store whose futures run on it.
  toolkit::VirtualTimeLoop loop;
  std::shared_ptr<platform::InMemoryPreferenceStore> store = std::make_shared<platform::InMemoryPreferenceStore>();
  std::vector<std::string> logged;
  int notifications = 0;
};

// Init has three ways to a language: the current key, the former key, which is then copied to the
// current one, or the system's language. The first two count as the user's choice and the last
// does not.
TEST_F(LocaleState, InitRestoresMigratesOrDetects) {
  struct Case {
    const char* name;
    // An absent key and an empty one differ: nullopt leaves the key out and lets the former key be
    // read, while "" is stored and stops the search there.
    std::optional<std::string> current, legacy;
    Locale system;
    std::string language;
    bool userChoice;
    std::optional<std::string> storedAfter;
  };
  const Case cases[] = {
      {"only the former key: taken and copied forward", std::nullopt, "ru", {"en", "US"}, "ru", true, "ru"},
      {"the current key wins", "en", "ru", {"ru", "RU"}, "en", true, "en"},
      {"an empty current key: the former is not read, the system's language is",
       "",
       "ru",
       {"en", "GB"},
       "en",
       false,
       ""},
      {"nothing stored, Russian system of any country",
       std::nullopt,
       std::nullopt,
       {"ru", "UA"},
       "ru",
       false,
       std::nullopt},
      {"nothing stored, German system: English", std::nullopt, std::nullopt, {"de", "DE"}, "en", false, std::nullopt},
      {"any stored code is taken as it is", "fr", std::nullopt, {"en", ""}, "fr", true, "fr"},
  };
  for (const Case& c : cases) {
    // A new store for each case keeps one case's keys from deciding the next.
    store = std::make_shared<platform::InMemoryPreferenceStore>();
    if (c.current) put(kLocaleCodeKey, *c.current);
    if (c.legacy) put(kLegacyLocaleCodeKey, *c.legacy);
    // Reset before init, so the later check proves that init tells its listeners exactly once
    // whichever way it took.
    notifications = 0;
    auto provider = make(c.system);
    toolkit::Future<void> done = provider->init();
    loop.runUntilIdle();
    ASSERT_TRUE(done.isCompleted()) << c.name;
    done.get();
    ASSERT_TRUE(provider->locale()) << c.name;
    EXPECT_EQ(provider->locale()->languageCode, c.language) << c.name;
    EXPECT_EQ(provider->hasUserChoice(), c.userChoice) << c.name;
    EXPECT_TRUE(provider->isLoaded()) << c.name;
    EXPECT_EQ(notifications, 1) << c.name;
    // A detected language is not written, so the next start asks the system again; a copied former
    // code is found here as "ru".
    EXPECT_EQ(stored(kLocaleCodeKey), c.storedAfter) << c.name;
    EXPECT_EQ(stored(kLegacyLocaleCodeKey), c.legacy) << c.name << ": the former key stays";
  }
}

// The stored choice is what counts: a store that refuses the start's writes (a file that cannot
// be replaced for a while) does not turn it into a first start that asks for the language.
TEST_F(LocaleState, AStoredChoiceHoldsWhenTheStoreRefusesWritesAtStart) {
  // The first round stores the code under the current key, so init has nothing to write. The
  // second stores it under the former key, so init tries to copy it and fails.
  for (const bool legacy : {false, true}) {
    store = std::make_shared<platform::InMemoryPreferenceStore>();
    put(legacy ? kLegacyLocaleCodeKey : kLocaleCodeKey, "ru");
    // Refusal is switched on after put, because put itself needs a write that works.
    store->failWrites("the file is in use");
    logged.clear();
    // The system is English, so a Russian result can come from the stored code alone.
    auto provider = make({"en", "US"});
    toolkit::Future<void> done = provider->init();
    loop.runUntilIdle();
    ASSERT_TRUE(done.isCompleted());
    // Init logs the failed copy and keeps it from its caller, unlike setLocale, which passes a
    // failed write on.
    EXPECT_FALSE(done.hasError()) << legacy;
    EXPECT_TRUE(provider->hasUserChoice()) << legacy;
    EXPECT_EQ(provider->locale(), (Locale{"ru", ""})) << legacy;
    EXPECT_TRUE(provider->isLoaded());
    EXPECT_EQ(logged.size(), legacy ? 1u : 0u) << "only a copy that was needed and failed is logged";
  }
}

TEST_F(LocaleState, DetectionOfAFailingSystemLocaleIsEnglish) {
  // The provider is asked for its detection directly, without init, so the exception thrown by the
  // system call has to be caught inside detectPreferredLocale.
  auto provider = std::make_shared<LocaleProvider>(SharedPreferences::of(store),
                                                   []() -> Locale { throw std::runtime_error("no locale"); });
  EXPECT_EQ(provider->detectPreferredLocale(), (Locale{"en", ""}));
}

TEST_F(LocaleState, SetLocaleStoresItAndTheSameOneAgainWritesNothingButStillNotifies) {
  auto provider = make({"en", ""});
  toolkit::Future<void> init = provider->init();
  loop.runUntilIdle();
  init.get();
  // Counted after init, so the differences below belong to the two calls of setLocale.
  const int writes = store->writes();
  toolkit::Future<void> set = provider->setLocale({"ru", ""});
  loop.runUntilIdle();
  set.get();
  EXPECT_EQ(stored(kLocaleCodeKey), "ru");
  EXPECT_TRUE(provider->hasUserChoice());
  EXPECT_EQ(store->writes(), writes + 1);
  const int before = notifications;
  toolkit::Future<void> again = provider->setLocale({"ru", ""});
  loop.runUntilIdle();
  again.get();
  EXPECT_EQ(store->writes(), writes + 1) << "nothing written";
  // Choosing the language already in force still tells the listeners, although the store is left
  // alone.
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(LocaleState, AFailedWriteChangesTheLanguageTellsTheListenersIsLoggedAndReachesTheCaller) {
  // Init is not run here, so the single notification and the single log line expected below both
  // come from setLocale.
  auto provider = make({"en", ""});
  store->failWrites("disk full");
  toolkit::Future<void> set = provider->setLocale({"ru", ""});
  loop.runUntilIdle();
  ASSERT_TRUE(set.isCompleted());
  EXPECT_TRUE(set.hasError()) << "the failure is passed on";
  // The new language stays in force although it could not be stored; the failure does not bring
  // back the old one.
  EXPECT_EQ(provider->locale(), (Locale{"ru", ""}));
  EXPECT_EQ(notifications, 1);
  ASSERT_EQ(logged.size(), 1u);
  // The text after the colon is the store's own error, so just the fixed beginning is checked.
  EXPECT_NE(logged[0].find("Saving the interface language failed: "), std::string::npos);
}

// The application ends (its language state goes) while the store still writes: the answer
// resumes nothing of the state that is gone, neither its fields nor its listeners.
TEST_F(LocaleState, AWriteAnsweredAfterTheStateHasGoneResumesNothing) {
  struct Case {
    const char* name;
    std::function<toolkit::Future<void>(LocaleProvider&)> run;
  };
  const Case cases[] = {
      {"the start copies the former key forward", [](LocaleProvider& p) { return p.init(); }},
      {"a choice is stored", [](LocaleProvider& p) { return p.setLocale({"ru", ""}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This store takes a value in at once but holds back the answer, which leaves the provider
    // waiting in the middle of its write.
    auto held = std::make_shared<MemoryPreferences>();
    // Needed by the first case, where init finds the former key and starts to copy it; the second
    // case writes "ru" by its own choice.
    held->strings[kLegacyLocaleCodeKey] = "ru";
    held->holdWrites = true;
    notifications = 0;
    // Built by hand because make() works over the fixture's `store`, not over the one that holds
    // its writes.
    auto provider = std::make_shared<LocaleProvider>(
        SharedPreferences::of(held), [] { return Locale{"en", ""}; },
        [this](const std::string& line) { logged.push_back(line); });
    provider->addListener([this] { ++notifications; });
    toolkit::Future<void> running = c.run(*provider);
    loop.runUntilIdle();
    // The value has arrived but the future is still open, so the call is known to be waiting for
    // the write's answer when the provider goes.
    ASSERT_EQ(held->strings[kLocaleCodeKey], "ru");
    ASSERT_FALSE(running.isCompleted());
    // The provider has to go before the writes are released, as the answer must find its state
    // gone.
    provider.reset();
    held->releaseWrites();
    loop.runUntilIdle();
    ASSERT_TRUE(running.isCompleted());
    // The waiting caller gets a cancellation, so its future does not stay open for good.
    EXPECT_THROW(running.get(), toolkit::CancelledException);
    // Zero also shows that the listeners were not told before the write was answered.
    EXPECT_EQ(notifications, 0);
  }
}

// The settings tab's language entry, through the dialog, in the running application.
TEST(LanguageDialog, ChoosingRussianRebuildsTheFrameAndKeepsTheSharedState) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "signed-in");
  // The factory below leaves the service it makes here, so the test can ask the very object the
  // application uses which language it was given.
  std::shared_ptr<WindowsAuthService> authService;
  AppEnvironment environment = world.environment();
  environment.makeAuthService = [&](std::shared_ptr<platform::PreferenceStore> p, const platform::Services& s) {
    authService = createWindowsAuthService(std::move(p), s, fixtures::kFixtureBackend);
    return authService;
  };
  RunningApp app(world, std::move(environment));
  // The addresses are kept for comparison after the switch: the same objects must still be in
  // place once the interface has been rebuilt in Russian.
  XrayProvider* xray = &app.read<XrayProvider>();
  AuthProvider* auth = &app.read<AuthProvider>();
  const size_t servers = xray->configs().size();
  ASSERT_GT(servers, 0u);
  ASSERT_TRUE(auth->user());
  ASSERT_TRUE(authService);
  EXPECT_EQ(authService->preferredLanguageCode(), std::optional<std::string>("en"));

  app.tester.tap(text("Settings"));
  app.settle();
  app.tester.tap(byKey(toolkit::Key("settings-language")));
  app.settle();
  ASSERT_TRUE(app.tester.any(byKey(toolkit::Key("language-dialog"))));
  EXPECT_EQ(app.tester.isSelected(byKey(toolkit::Key("language-english"))), true) << "the language in force";
  // The dialog opened from the settings does not claim that the language was detected; that label
  // has to be asked for.
  EXPECT_FALSE(app.tester.any(byKey(toolkit::Key("language-auto-detected"))));
  app.tester.tap(byKey(toolkit::Key("language-russian")));
  app.settle();
  // The account service follows the choice made in the dialog without a restart.
  EXPECT_EQ(authService->preferredLanguageCode(), std::optional<std::string>("ru"));

  EXPECT_FALSE(app.tester.any(byKey(toolkit::Key("language-dialog"))));
  EXPECT_TRUE(app.tester.any(text("Профиль")));
  EXPECT_TRUE(app.tester.any(text("Главная")));
  EXPECT_TRUE(app.tester.any(text("Настройки")));
  EXPECT_EQ(app.shell().currentIndex(), RootTabsScreenState::kSettingsTab) << "the tab is kept";
  EXPECT_EQ(&app.read<XrayProvider>(), xray);
  EXPECT_EQ(&app.read<AuthProvider>(), auth);
  EXPECT_EQ(xray->configs().size(), servers);
  EXPECT_TRUE(auth->user()) << "still signed in";
  // Read from the world's store and not from the provider, which shows that the choice was written
  // and not merely applied.
  auto storedCode = world.store->getString(kLocaleCodeKey);
  app.tester.loop().runUntilIdle();
  EXPECT_EQ(storedCode.get(), "ru");
}

TEST(AccountLanguage, TheAccountStatesLanguageFollowsALocaleChangeInTheNextFrame) {
  FixtureWorld world;
  std::shared_ptr<WindowsAuthService> authService;
  AppEnvironment environment = world.environment();
  environment.makeAuthService = [&](std::shared_ptr<platform::PreferenceStore> p, const platform::Services& s) {
    authService = createWindowsAuthService(std::move(p), s, fixtures::kFixtureBackend);
    return authService;
  };
  RunningApp app(world, std::move(environment));
  ASSERT_TRUE(authService);
  // The language is set on the provider directly, without the dialog, to show that the account
  // service follows the state itself.
  toolkit::unawaited(app.read<LocaleProvider>().setLocale({"ru", ""}));
  app.tester.loop().runUntilIdle();  // stored and announced
  app.tester.pump();                 // the frame that follows
  EXPECT_EQ(authService->preferredLanguageCode(), std::optional<std::string>("ru"));
  // Going back to English shows that the service follows later changes too, not just the first.
  toolkit::unawaited(app.read<LocaleProvider>().setLocale({"en", ""}));
  app.tester.loop().runUntilIdle();
  app.tester.pump();
  EXPECT_EQ(authService->preferredLanguageCode(), std::optional<std::string>("en"));

  // The callback handed to the account state still imports into the one connection state.
  XrayProvider& xray = app.read<XrayProvider>();
  // Repeated notifications force the dependants to update again; the callback must still be in
  // place and lead to the same connection state afterwards.
  for (int i = 0; i < 5; ++i) xray.notifyListeners();
  app.tester.pump();
  AuthProvider& auth = app.read<AuthProvider>();
  ASSERT_TRUE(auth.subscriptionSyncCallback);
  platform::HttpResponse listing;
  listing.statusCode = 200;
  // The body is a single share link, the smallest listing that imports a server.
  listing.body = fixtures::fixtureShareLinks().front();
  world.http.answer("GET", fixtures::kFixtureSubscriptionUrl, listing);
  toolkit::unawaited(auth.subscriptionSyncCallback(fixtures::kFixtureSubscriptionUrl));
  app.settle();
  // `xray` was read before the import, so finding exactly one subscription in it shows that the
  // callback fills this state and not another one.
  ASSERT_EQ(xray.subscriptions().size(), 1u);
  EXPECT_EQ(xray.subscriptions().front().url, fixtures::kFixtureSubscriptionUrl);
}

TEST(LanguageDialog, DismissalGivesNothingUnlessItMayNotBeDismissedAndTheInitialLanguageIsMarked) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  RunningApp app(world);
  toolkit::Element& page = app.anyPage();
  // The language to mark is given by the caller and is not taken from the interface, which lets
  // the two differ here.
  auto dismissible =
      showLanguageSelectionDialog(page, {.initialLocale = Locale{"ru", ""}, .showAutoDetectedLabel = true});
  app.settle();
  EXPECT_EQ(app.tester.isSelected(byKey(toolkit::Key("language-russian"))), true)
      << "Russian is marked while the interface is English";
  EXPECT_TRUE(app.tester.any(byKey(toolkit::Key("language-auto-detected"))));
  EXPECT_TRUE(app.tester.any(text("Selected automatically from system")));
  // The point lies in the corner of the 480 by 720 surface, on the barrier outside the dialog.
  app.tester.tapAt({5, 5});
  app.settle();
  ASSERT_TRUE(dismissible.isCompleted());
  // A dismissal completes the future with an empty value, so the caller can tell it from a choice
  // without catching an error.
  EXPECT_FALSE(dismissible.get().has_value());

  auto escaped = showLanguageSelectionDialog(page, {});
  app.settle();
  app.pressEscape();
  app.settle();
  ASSERT_TRUE(escaped.isCompleted()) << "Escape closes a dialog that may be dismissed";
  EXPECT_FALSE(escaped.get().has_value());

  // With barrierDismissible false, neither the barrier nor Escape may end the dialog, so the
  // future has to stay open until a row is tapped.
  auto kept = showLanguageSelectionDialog(page, {.barrierDismissible = false});
  app.settle();
  app.tester.tapAt({5, 5});
  app.settle();
  EXPECT_FALSE(kept.isCompleted()) << "only a row closes it";
  app.pressEscape();
  app.settle();
  EXPECT_FALSE(kept.isCompleted()) << "Escape does not close it either";
  app.tester.tap(byKey(toolkit::Key("language-english")));
  app.settle();
  ASSERT_TRUE(kept.isCompleted());
  EXPECT_EQ(kept.get(), (std::optional<Locale>{Locale{"en", ""}}));
  // The dialog merely returns the chosen language; storing and applying it is left to the caller.
  EXPECT_EQ(app.read<LocaleProvider>().locale(), (Locale{"en", ""})) << "the dialog stores nothing";
}

TEST(LanguageDialog, TabEntersAtTheMarkedLanguageTheArrowKeyGoesToTheOtherEnterChoosesIt) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  RunningApp app(world);
  auto chosen = showLanguageSelectionDialog(app.anyPage(), {.initialLocale = Locale{"ru", ""}});
  app.settle();
  // The first Tab lands on the marked row and not on the first one, which is English.
  app.tester.pressTab();
  EXPECT_TRUE(app.tester.focusIsIn(byKey(toolkit::Key("language-russian"))));
  // The rows share one Tab stop, so a second Tab comes round to the same row and the arrow keys
  // are the way between the rows.
  app.tester.pressTab();
  EXPECT_TRUE(app.tester.focusIsIn(byKey(toolkit::Key("language-russian")))) << "the only stop in the dialog";
  app.tester.sendKey({.key = toolkit::LogicalKey::arrowUp});
  app.tester.pump();
  EXPECT_TRUE(app.tester.focusIsIn(byKey(toolkit::Key("language-english"))));
  // Enter takes the row that has the focus: English is returned although Russian was the marked
  // one.
  app.tester.sendKey({.key = toolkit::LogicalKey::enter});
  app.settle();
  ASSERT_TRUE(chosen.isCompleted());
  EXPECT_EQ(chosen.get(), (std::optional<Locale>{Locale{"en", ""}}));
}

// Every dialog's title has one size and weight and stands centred above its parts, whether the
// dialog lays out its own parts or not.
TEST(LanguageDialog, ItsTitleLooksAsOtherDialogsTitlesDo) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "returning");
  RunningApp app(world);
  toolkit::Element& page = app.anyPage();
  struct Title {
    toolkit::TextStyle style;
    toolkit::TextAlign align = toolkit::TextAlign::left;
    double offCentre = 0;
  };
  // Reads the style, the alignment and the distance of the title's drawn text from the middle of
  // its dialog.
  auto titleOf = [&](const std::string& title, const toolkit::Key& dialog) {
    auto* paragraph = dynamic_cast<toolkit::RenderParagraph*>(app.tester.element(text(title)).renderObject());
    // A title that cannot be read comes back with left alignment, so the check for centred
    // alignment below fails without a crash.
    if (paragraph == nullptr || paragraph->textLayout().lines.empty()) return Title{};
    const toolkit::TextLine& line = paragraph->textLayout().lines.front();
    // The middle of the drawn line is measured, not that of its box, which may be wider than the
    // text. A box starting at 100 with a line at 20 that is 60 wide gives 100 + 20 + 30 = 150.
    const double inkMiddle = app.tester.rectOf(text(title)).left + line.left + line.width / 2;
    return Title{paragraph->style, paragraph->align, inkMiddle - app.tester.centerOf(byKey(dialog)).dx};
  };
  // A plain alert dialog, laid out by the toolkit, serves as the standard to compare with.
  toolkit::unawaited(toolkit::showDialog(page, [](toolkit::BuildContext&) {
    return toolkit::AlertDialog({.title = toolkit::Text("Other"),
                                 .content = toolkit::SizedBox({.width = 300, .height = 40}),
                                 .key = toolkit::Key("another-dialog")});
  }));
  app.settle();
  const Title other = titleOf("Other", toolkit::Key("another-dialog"));
  // The first dialog is closed before the second opens, so the two are measured one at a time
  // under the same conditions.
  toolkit::Navigator::of(app.anyPage()).pop();
  app.settle();
  toolkit::unawaited(showLanguageSelectionDialog(page, {}));
  app.settle();
  const Title language = titleOf("Choose your language", toolkit::Key("language-dialog"));
  // The two titles are compared with each other and not with fixed numbers, so a change of theme
  // that reaches both does not break the test.
  EXPECT_EQ(language.style.fontWeight, other.style.fontWeight);
  EXPECT_EQ(language.style.fontSize, other.style.fontSize);
  for (const auto& [name, title] : {std::pair{"alert dialog", other}, std::pair{"language dialog", language}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(title.align, toolkit::TextAlign::center) << "its lines centred, should it take two";
    // Half a pixel of tolerance allows for rounding in the text layout.
    EXPECT_NEAR(title.offCentre, 0, 0.5) << "drawn beneath the dialog's middle";
  }
}

}  // namespace
}  // namespace app::testing
