// The profile's rules as tables: activity and expiry from the engine's and the backend's
// figures, the plan name, the subscription entry's subtitle, the banner's texts; the account
// devices' counting and titles; ruble amounts and the referral link; Telegram failure texts.
#include <gtest/gtest.h>

#include <tuple>

#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/partner_program_format.h"
#include "lib/ui/screens/profile_devices.h"
#include "lib/ui/screens/profile_status.h"
#include "lib/ui/widgets/telegram_login_dialog.h"
#include "lib/utils/service_address.h"

namespace app {
namespace {

using std::chrono::hours;

// A fixed noon in UTC, handed to the code under test in place of the clock, so that "past" and
// "days left" in the tables do not change with the day the tests run.
const DateTime kNow = DateTime::utc(2026, 6, 1, 12);

// Fills just the three figures these tests vary and leaves the rest at their defaults. The expiry
// is not optional here; a row without engine information passes std::nullopt instead of calling
// this.
SubscriptionInfo localInfo(bool active, int daysLeft, DateTime expires) {
  SubscriptionInfo info;
  info.isActive = active;
  info.daysLeft = daysLeft;
  info.expiresAt = expires;
  return info;
}

TEST(ProfileSubscription, ActivityExpiryAndSubtitleFromTheEnginesAndTheBackendsFigures) {
  struct Case {
    const char* name;
    SubscriptionStatus backend;
    std::optional<SubscriptionInfo> local;
    bool active;
    std::optional<DateTime> expiry;
    std::string subtitle;
  };
  // 216 hours before noon on June 1 is noon on May 23, which is the date the subtitles below
  // expect.
  const DateTime past = kNow + hours(-24 * 9);
  // Any one sign is enough for active: the backend's flag, its days left, the engine's flag, or a
  // later expiry that is still ahead. The fifth row has both flags off and is active through June
  // 20 alone; the third has a past expiry and is active through the flag alone. The subtitle
  // prefers the expiry, then the day count, then the bare word. In "everything ended" the engine's
  // expiry is one hour older, so the backend's is the one shown.
  const Case cases[] = {
      {"backend inactive, no day left, no expiry; the engine's subscription active",
       {.isActive = false, .daysRemaining = 0},
       localInfo(true, 5, DateTime::utc(2026, 6, 10)),
       true,
       DateTime::utc(2026, 6, 10),
       "Active until Jun 10, 2026"},
      {"backend flag off but three days left", {.isActive = false, .daysRemaining = 3}, std::nullopt, true,
       std::nullopt, "3 days remaining"},
      {"backend expiry past, no day count, flag on", {.isActive = true, .expiresAt = past}, std::nullopt, true, past,
       "Active until May 23, 2026"},
      {"the later expiry wins: the backend's",
       {.isActive = true, .expiresAt = DateTime::utc(2026, 7, 1)},
       localInfo(true, 9, DateTime::utc(2026, 6, 10)),
       true,
       DateTime::utc(2026, 7, 1),
       "Active until Jul 1, 2026"},
      {"the later expiry wins: the engine's",
       {.isActive = false, .expiresAt = past},
       localInfo(false, 0, DateTime::utc(2026, 6, 20)),
       true,
       DateTime::utc(2026, 6, 20),
       "Active until Jun 20, 2026"},
      {"everything ended", {.isActive = false, .expiresAt = past, .daysRemaining = 0},
       localInfo(false, 0, past + hours(-1)), false, past, "Inactive since May 23, 2026"},
      {"no expiry anywhere, days from the backend", {.isActive = false, .daysRemaining = 12}, std::nullopt, true,
       std::nullopt, "12 days remaining"},
      {"nothing but the flag, on", {.isActive = true}, std::nullopt, true, std::nullopt, "Active"},
      {"nothing but the flag, off", {.isActive = false}, std::nullopt, false, std::nullopt, "Inactive"},
  };
  const AppLocalizations english({"en", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileSubscriptionState state = profileSubscriptionState(c.backend, c.local, kNow);
    EXPECT_EQ(state.active, c.active);
    // Presence is compared on its own because the next line is skipped when either side is
    // missing; without this check a lost expiry would go unnoticed.
    EXPECT_EQ(state.expiry.has_value(), c.expiry.has_value());
    // Compares moments in time, so a UTC and a local value for the same moment are equal here.
    // Which of the two was picked is a matter for the next test.
    if (state.expiry && c.expiry) EXPECT_EQ(state.expiry->instant(), c.expiry->instant());
    EXPECT_EQ(subscriptionSubtitle(english, c.backend, state), c.subtitle);
  }
}

TEST(ProfileSubscription, EqualExpiriesShowTheBackendsAndTheDateIsInTheInterfacesLanguage) {
  const DateTime localMidnight = DateTime::utc(2026, 7, 1, 0);
  // The same instant in local form. As neither value is later, the isUtc flag is what tells which
  // argument came back.
  const DateTime backendSame = localMidnight.toLocal();
  const auto picked = pickBestExpiry(localMidnight, backendSame);
  ASSERT_TRUE(picked);
  EXPECT_FALSE(picked->isUtc()) << "the backend's value, as it was given";
  const AppLocalizations russian({"ru", ""});
  const SubscriptionStatus status{.isActive = true, .expiresAt = DateTime::utc(2026, 7, 1, 10)};
  const ProfileSubscriptionState state = profileSubscriptionState(status, std::nullopt, kNow);
  // The status and state are the same for both languages, so only the localizations can account
  // for the different month name and order of day and month.
  EXPECT_EQ(subscriptionSubtitle(russian, status, state), "Активна до 1 июля 2026");
  EXPECT_EQ(subscriptionSubtitle(AppLocalizations({"en", ""}), status, state), "Active until Jul 1, 2026");
}

TEST(ProfileSubscription, EngineInformationIsTakenOnlyFromTheActiveSubscription) {
  Subscription first, second;
  first.id = "a";
  second.id = "b";
  // Only the second subscription carries information. The first two checks therefore show that a
  // missing or empty active id does not fall back to whichever entry has some, and "a" shows that
  // a matching entry without information gives nothing either.
  second.info = localInfo(true, 3, kNow + hours(72));
  EXPECT_FALSE(activeLocalSubscriptionInfo({first, second}, std::nullopt));
  EXPECT_FALSE(activeLocalSubscriptionInfo({first, second}, std::string()));
  EXPECT_FALSE(activeLocalSubscriptionInfo({first, second}, std::string("a"))) << "no information on it";
  EXPECT_TRUE(activeLocalSubscriptionInfo({first, second}, std::string("b")));
  EXPECT_FALSE(activeLocalSubscriptionInfo({first, second}, std::string("gone")));
}

TEST(ProfilePlan, BlankAndPanelNamesShowNoPill) {
  // The second value is the label shown, with nullopt for no pill. The panel's name hides a label
  // wherever it stands and in any letter case, as in "my REMNAwave plan"; other names are only
  // trimmed, so "  Premium  " becomes "Premium".
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"Remnawave", std::nullopt},
      {"my REMNAwave plan", std::nullopt},
      {"  Premium  ", "Premium"},
      {"Премиум", "Премиум"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(sanitizeProfileLabel(name), shown) << name.value_or("(none)");
}

TEST(ProfileBanner, FailureCodesMapToTheirTexts) {
  // Many token and account codes share the backend text on purpose of this table, so a new code
  // needs its own row to be more than unknown. Matching is case-sensitive: "Network" is not
  // "network" and ends at the unknown text.
  const std::pair<const char*, const char*> cases[] = {
      {"network", "profile.error.network"},
      {"backendRejected", "profile.error.backend"},
      {"audienceMismatch", "profile.error.backend"},
      {"invalidIdToken", "profile.error.backend"},
      {"missingIdToken", "profile.error.backend"},
      {"invalidToken", "profile.error.backend"},
      {"missingRefreshToken", "profile.error.backend"},
      {"refreshExpired", "profile.error.backend"},
      {"userNotFound", "profile.error.backend"},
      {"userSyncFailed", "profile.error.backend"},
      {"timeout", "profile.error.timeout"},
      {"invalidResponse", "profile.error.invalidResponse"},
      {"platformNotSupported", "profile.error.unsupported"},
      {"windowsClientIdMissing", "profile.error.windowsClientIdMissing"},
      {"notConfigured", "profile.error.notConfigured"},
      {"googleSignInFailed", "profile.error.unknown"},
      {"unknown", "profile.error.unknown"},
      {"Network", "profile.error.unknown"},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(profileErrorKey(code), key) << code;
}

TEST(AccountDevices, CountAndTitlesFollowTheAnswer) {
  struct Case {
    const char* name;
    const char* answer;
    int64_t count;
    std::vector<AccountDeviceRow> rows;
  };
  // The row for a device that tells nothing: an empty title, a dash for the HWID, and the kind
  // left at its default.
  const AccountDeviceRow empty{"", "HWID: —"};
  // The count and the rows are read independently: total 3 with five devices keeps five rows, and
  // total 0 still lists its one device. A total counts if it is an integer or text holding one,
  // blanks allowed; 2.0 and "many" are passed over for the list's length. For the model, null
  // falls back to the next name but an empty text does not, so that row is titled "Linux" and not
  // "PC • Linux". Elements that are not objects still take up a row.
  const Case cases[] = {
      {"total 3 with five devices", R"({"total":3,"devices":[{},{},{},{},{}]})", 3, {empty, empty, empty, empty, empty}},
      {"total as text", R"({"total":"7","devices":[]})", 7, {}},
      {"total as text with blanks", R"({"total":" 7 ","devices":[]})", 7, {}},
      {"total missing: the list's length", R"({"devices":[{"hwid":"A"},{"hwid":"B"}]})", 2,
       {{"", "HWID: A"}, {"", "HWID: B"}}},
      {"total not a number", R"({"total":"many","devices":[{}]})", 1, {empty}},
      {"total a real", R"({"total":2.0,"devices":[{}]})", 1, {empty}},
      {"devices not a list", R"({"total":2,"devices":{"a":1}})", 2, {}},
      {"devices missing", R"({"total":2})", 2, {}},
      {"model and os as fallbacks", R"({"devices":[{"model":"PC","os":"Windows","hwid":" H1 "}]})", 1,
       {{"PC • Windows", "HWID: H1", DeviceKind::computer}}},
      {"an empty deviceModel does not fall back", R"({"devices":[{"deviceModel":"","model":"PC","platform":"Linux"}]})", 1,
       {{"Linux", "HWID: —", DeviceKind::computer}}},
      {"a null deviceModel falls back", R"({"devices":[{"deviceModel":null,"model":"PC"}]})", 1, {{"PC", "HWID: —", DeviceKind::computer}}},
      {"values that are not texts", R"({"devices":[{"deviceModel":5,"platform":true,"hwid":12}]})", 1,
       {{"5 • true", "HWID: 12"}}},
      {"an element that is not an object", R"({"devices":[7,"x"]})", 2, {empty, empty}},
      {"total 0", R"({"total":0,"devices":[{"hwid":"A"}]})", 0, {{"", "HWID: A"}}},
      {"not an object at all", R"([1,2])", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AccountDevices devices = readAccountDevices(Json::parse(c.answer));
    EXPECT_EQ(devices.count, c.count);
    // Compares the whole vector, so the length, the order and each row's kind matter along with
    // the texts.
    EXPECT_EQ(devices.rows, c.rows);
  }
  const AppLocalizations en(toolkit::Locale{"en", ""});
  const AppLocalizations ru(toolkit::Locale{"ru", ""});
  EXPECT_EQ(accountDevicesSubtitle(en, 3), "Devices: 3");
  EXPECT_EQ(accountDevicesSubtitle(en, 0), "No devices found");
  EXPECT_EQ(accountDevicesSubtitle(ru, 3), "Устройств: 3");
  // A negative total reads like zero and is not printed as a number.
  EXPECT_EQ(accountDevicesSubtitle(ru, -2), "Устройства не найдены");
}

TEST(AccountDevices, TheKindOfADeviceFollowsItsPlatformAndModel) {
  // Neither text decides alone: "PC" is a computer without a platform, and iOS 17 is a phone or a
  // tablet depending on the model. "Kiosk" contains the letters "ios" and must still be unknown,
  // so a bare substring search for that platform would break the last row.
  const std::tuple<const char*, const char*, DeviceKind> cases[] = {
      {"ThinkPad X1 Carbon", "Windows 11", DeviceKind::computer},
      {"MacBookPro18,1", "macOS 14", DeviceKind::computer},
      {"", "Linux", DeviceKind::computer},
      {"PC", "", DeviceKind::computer},
      {"Pixel 8", "Android 14", DeviceKind::phone},
      {"iPhone15,2", "iOS 17", DeviceKind::phone},
      {"iPad13,4", "iOS 17", DeviceKind::tablet},
      {"Galaxy Tab S9", "Android 14", DeviceKind::tablet},
      {"", "", DeviceKind::unknown},
      {"Toaster", "FreeRTOS", DeviceKind::unknown},
      {"Photon", "Kiosk", DeviceKind::unknown},
  };
  for (const auto& [model, platform, kind] : cases) EXPECT_EQ(deviceKindOf(model, platform), kind) << model << " / " << platform;
}

TEST(PartnerFigures, RublesKeepDecimalsOnlyForFractions) {
  // The amount may be an integer or a real. 1500.0 has no fraction and prints like 1500, while
  // 99.5 is filled up to two decimals. Others are rounded to two: 1520.456 gives 1520.46, and
  // 0.005 gives 0.01, not a bare 0.
  const std::pair<JsonNumber, const char*> cases[] = {
      {int64_t{1500}, "1500 \u20BD"}, {99.5, "99.50 \u20BD"}, {1500.0, "1500 \u20BD"}, {0.005, "0.01 \u20BD"},
      {int64_t{0}, "0 \u20BD"},       {-12.25, "-12.25 \u20BD"}, {1520.456, "1520.46 \u20BD"},
  };
  const AppLocalizations english({"en", ""});
  for (const auto& [amount, text] : cases) EXPECT_EQ(formatRubles(english, amount), text);
}

TEST(PartnerFigures, TheReferralLinkFallsBackToTheWebAddressWithTheIdEncoded) {
  const std::string web = serviceWebAddress("https://api.quorvel.test");
  EXPECT_EQ(web, "https://api.quorvel.test");
  // Returns an optional so that these rows can stand in one table with std::nullopt, the
  // signed-out case.
  auto user = [](std::optional<std::string> id, std::optional<std::string> link) {
    UserProfile profile;
    profile.id = std::move(id);
    profile.referralLink = std::move(link);
    return std::optional<UserProfile>(profile);
  };
  struct Case {
    const char* name;
    std::optional<UserProfile> user;
    std::string link;
  };
  // The account's own link comes first, then the web address with the id, then an empty text when
  // neither can be had. In "a b&c=d#e/f" the blank becomes %20, & becomes %26, = becomes %3D, #
  // becomes %23 and / becomes %2F. Left as it is, the & would begin another parameter and the #
  // would cut off the rest as a fragment.
  const Case cases[] = {
      {"the account's own link, trimmed", user("42", "  https://quorvel.test/r/abc "), "https://quorvel.test/r/abc"},
      {"no link: the web address and the id", user("42", std::nullopt), "https://api.quorvel.test/?ref=42"},
      {"a blank link counts as none", user("42", "   "), "https://api.quorvel.test/?ref=42"},
      {"an id that would change the address is encoded", user("a b&c=d#e/f", std::nullopt),
       "https://api.quorvel.test/?ref=a%20b%26c%3Dd%23e%2Ff"},
      {"no link and no id", user(std::nullopt, std::nullopt), ""},
      {"no link and a blank id", user("  ", std::nullopt), ""},
      {"signed out", std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(referralLinkOf(c.user, web), c.link) << c.name;
  // Without a web address the result is empty and not the relative "/?ref=42", which would be no
  // use as a link to share.
  EXPECT_EQ(referralLinkOf(user("42", std::nullopt), ""), "") << "no web address configured";
}

TEST(ServiceAddress, TheWebAddressIsTheBackendsOrigin) {
  // Scheme, host and an explicit port stay, and the path goes: ":8443/base" keeps only ":8443". A
  // base that is not http or https gives an empty text, which the callers tested here treat as no
  // address.
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.quorvel.test", "https://api.quorvel.test"},
      {"https://api.quorvel.test/", "https://api.quorvel.test"},
      {"https://api.quorvel.test:8443/base", "https://api.quorvel.test:8443"},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"", ""},
      {"ftp://quorvel.test", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& [base, web] : cases) EXPECT_EQ(serviceWebAddress(base), web) << base;
  EXPECT_EQ(servicePageUrl("https://api.quorvel.test", "/profile"), "https://api.quorvel.test/profile");
  // An empty origin must give an empty address, not the bare path "/profile".
  EXPECT_EQ(servicePageUrl("", "/profile"), "");
}

TEST(ServiceAddress, OnlyABackendOnThisMachineStandsInForTheBuildsOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:47831", "http://127.0.0.1:47831"},
      {"", "https://api.quorvel.test"},
      {"http://127.0.0.1", "https://api.quorvel.test"},
      {"https://127.0.0.1:47831", "https://api.quorvel.test"},
      {"http://127.0.0.1:47831/api", "https://api.quorvel.test"},
      {"http://127.0.0.1.evil.test:47831", "https://api.quorvel.test"},
      {"http://evil.test:47831", "https://api.quorvel.test"},
      {"http://user@127.0.0.1:47831", "https://api.quorvel.test"},
  };
  for (const auto& [standIn, chosen] : cases) EXPECT_EQ(backendBaseFor("https://api.quorvel.test", standIn), chosen) << standIn;
}

TEST(TelegramSignIn, FailureCodesMapToTheirTexts) {
  // The Telegram codes have texts of their own. General codes such as timeout and network, which
  // profileErrorKey tells apart for the banner, all share the unknown text here, so the two
  // mappings cannot stand in for each other.
  const std::pair<const char*, const char*> cases[] = {
      {"telegram_user_id_required", "tgLogin.error.idRequired"},
      {"not_linked", "tgLogin.error.notLinked"},
      {"send_failed", "tgLogin.error.sendFailed"},
      {"code_required", "tgLogin.error.codeRequired"},
      {"code_not_requested", "tgLogin.error.codeNotRequested"},
      {"code_expired", "tgLogin.error.codeExpired"},
      {"invalid_code", "tgLogin.error.invalidCode"},
      {"too_many_attempts", "tgLogin.error.tooManyAttempts"},
      {"timeout", "tgLogin.error.unknown"},
      {"network", "tgLogin.error.unknown"},
      {"backendRejected", "tgLogin.error.unknown"},
      {"unknown", "tgLogin.error.unknown"},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(telegramErrorKey(code), key) << code;
}

}  // namespace
}  // namespace app
