/*
 * Checks the English and Russian string files as a whole: which keys they hold, in what order and
 * families, how their texts are written and how the files are laid out. The expected keys and
 * counts stand in the constants below, so adding or removing a key means changing these along with
 * both files. The fixture parses each file once and gives the tests read-only access. The parser
 * has its own test on short JSON strings, and the layout test reads the raw files again, since
 * parsing loses their lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/l10n/string_table_files.h"

namespace app::l10n_test {
namespace {

// Compared for equality with the keys found in one language only, so a key that is added to a
// single file must be entered here or in kRussianOnly.
const std::set<std::string> kEnglishOnly = {};
const std::set<std::string> kRussianOnly = {"settings.tab.general", "settings.tab.tun",
                                            "settings.tun.clientSubtitle"};
// Keys whose wording is ours, outside the key list; both languages have them.
const std::set<std::string> kOwnWording = {
    "general.error", "general.retry", "addConfig.subscriptionAdded", "profile.error.notConfigured",
    "refundPolicy.section2.contentWithoutEmail",
    // The account devices card.
    "profile.accountDevicesTitle", "profile.accountDevicesLoading", "profile.accountDevicesFailed",
    "profile.accountDevicesNone", "profile.accountDevicesCount", "profile.accountDeviceUnnamed",
    // Known failures in the interface's words.
    "subscriptions.error.emptyAddress", "subscriptions.error.noServersInText", "subscriptions.error.noServersAtAddress",
    "subscriptions.error.noServersKept", "subscriptions.error.httpStatus", "subscriptions.error.network",
    "subscriptions.error.timeout", "subscriptions.error.unreadable", "subscriptions.error.storage",
    "subscriptions.error.unknown", "support.error.network", "support.error.timeout", "support.error.invalidResponse",
    "support.error.unauthorized", "support.error.threadClosed", "support.error.notConfigured", "support.error.unknown",
    "settings.disableAdsLoadFailed", "settings.disableAdsSaveFailed", "subscriptions.error.removal",
    // Settings that could not be read or saved.
    "settings.fileUnreadable", "settings.saveFailed", "settings.loadFailed", "settings.unreadable",
    "settings.autostartFailed", "appRouting.processesFailed", "appRouting.pickFailed", "logs.loadFailed",
    "logs.clearFailed", "logs.copyFailed",
    // Why a connect failed, told on the home tab.
    "home.connectFailure.coreMissing", "home.connectFailure.coreRefused", "home.connectFailure.noNetwork",
    "home.connectFailure.tunnelFailed", "home.connectFailure.connectionLost", "home.connectFailure.unknown",
    // Units, in the interface's language.
    "units.millisecond", "units.byte", "units.kilobyte", "units.megabyte", "units.gigabyte", "units.terabyte"};

// The families in the table's order, with their keys in both languages together
// (general, profile, refundPolicy and addConfig include the keys of kOwnWording).
const std::vector<std::pair<std::string, size_t>> kFamilies = {
    {"app", 1},           {"general", 17},      {"update", 10},        {"drawer", 10},
    {"tabs", 3},          {"partner", 27},      {"about", 6},          {"support", 13},
    {"news", 6},          {"profile", 40},      {"onboarding", 4},     {"tgLogin", 18},
    {"language", 4},      {"home", 61},         {"connection", 9},     {"notification", 2},
    {"server", 5},        {"logs", 9},          {"settings", 55},      {"appRouting", 26},
    {"siteRouting", 18},  {"userAgreement", 37}, {"refundPolicy", 11}, {"privacyPolicy", 12},
    {"addConfig", 12},    {"subscriptions", 33}, {"subscriptionDetails", 21}, {"configDetails", 11},
    {"units", 6},
};

// The pointers are private, and tests reach the files through en() and ru(), whose const
// references keep one test from changing what the next one sees.
class StringTableTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; en(), ru() and allKeys() dereference the pointers and
  // must not be called earlier.
  static void SetUpTestSuite() {
    en_ = new StringFile(loadStringFile("en"));
    ru_ = new StringFile(loadStringFile("ru"));
  }
  static void TearDownTestSuite() {
    delete en_;
    delete ru_;
  }
  // The union of both languages, with a shared key counted once. The set is sorted by name, so
  // tests of the file order must use keys instead.
  static std::set<std::string> allKeys() {
    std::set<std::string> keys(en_->keys.begin(), en_->keys.end());
    keys.insert(ru_->keys.begin(), ru_->keys.end());
    return keys;
  }
  static const StringFile& en() { return *en_; }
  static const StringFile& ru() { return *ru_; }

 private:
  static inline StringFile* en_ = nullptr;
  static inline StringFile* ru_ = nullptr;
};

TEST(StringFileParseTest, RejectsWhatIsNotOneFlatObjectOfTexts) {
  // The JSON parser itself accepts a repeated key; the refusal comes from the key callback of
  // parseStringFile.
  EXPECT_THROW(parseStringFile(R"({"a.b": "x", "a.b": "y"})"), std::runtime_error);
  EXPECT_THROW(parseStringFile(R"({"a.b": 1})"), std::runtime_error);
  // An object is read as a counted text, and "b" is neither "plural" nor a plural category.
  EXPECT_THROW(parseStringFile(R"({"a": {"b": "x"}})"), std::runtime_error);
  EXPECT_THROW(parseStringFile(R"(["a.b"])"), std::runtime_error);
  // Its forms are valid, but without "plural" nothing names the parameter that is counted.
  EXPECT_THROW(parseStringFile(R"({"a.b": {"one": "x", "other": "y"}})"), std::runtime_error);
  // "one" alone cannot serve as the text of the key, which has to come from "other" or "many".
  EXPECT_THROW(parseStringFile(R"({"a.b": {"plural": "n", "one": "x"}})"), std::runtime_error);
  EXPECT_THROW(parseStringFile(R"({"a.b": {"plural": "n", "two": "x", "other": "y"}})"), std::runtime_error);
  EXPECT_THROW(parseStringFile(R"({"a.b": {"plural": "n", "other": 1}})"), std::runtime_error);
  // "z.b" stands before "a.b" to show that keys follows the file and not the alphabet.
  const auto file = parseStringFile(R"({"z.b": "1", "a.b": "2", "c.d": {"plural": "n", "one": "{n} x", "many": "{n} xs"}})");
  EXPECT_EQ(file.keys, (std::vector<std::string>{"z.b", "a.b", "c.d"}));
  EXPECT_EQ(file.texts.at("c.d"), "{n} xs");
  EXPECT_EQ(file.counted.at("c.d").countedBy, "n");
  // Two plain texts and the two forms of "c.d" make 4.
  EXPECT_EQ(file.everyText().size(), 4u);
}

TEST_F(StringTableTest, CountedTextsHaveTheFormsOfTheirLanguageAndCountByOneOfTheirPlaceholders) {
  // The Russian texts have no "other" form, so "many" supplies their entry in texts.
  const std::pair<const StringFile*, std::set<std::string>> languages[] = {
      {&en(), {"one", "other"}},
      {&ru(), {"one", "few", "many"}},
  };
  for (const auto& [file, categories] : languages) {
    // Without counted texts the loop below would check nothing and still pass.
    EXPECT_FALSE(file->counted.empty());
    for (const auto& [key, counted] : file->counted) {
      std::set<std::string> present;
      for (const auto& [category, form] : counted.forms) {
        present.insert(category);
        // The parameter that picks the form must also appear in each form, so a "one" form that
        // spells out the number instead of using the placeholder fails.
        EXPECT_EQ(placeholdersOf(form).count(counted.countedBy), 1u) << key << " (" << category << ")";
        EXPECT_EQ(placeholdersOf(form), placeholdersOf(file->texts.at(key))) << key << " (" << category << ")";
      }
      // The parser is content with "other" or "many" alone; here a missing category fails just as
      // an extra one does.
      EXPECT_EQ(present, categories) << key;
    }
  }
}

// kOwnWording has 53 keys, so English must have 431 + 53 = 484 and Russian 434 + 53 = 487. Since
// the parser refuses repeated keys, the size of keys is a count of distinct ones.
TEST_F(StringTableTest, EnglishHas431KeysOfTheListAndRussian434PlusThoseOfOurWording) {
  EXPECT_EQ(en().keys.size(), 431u + kOwnWording.size());
  EXPECT_EQ(ru().keys.size(), 434u + kOwnWording.size());
  const auto keys = allKeys();
  // The union is as large as the Russian file alone, which leaves no room for a key that only
  // English has.
  EXPECT_EQ(keys.size(), 434u + kOwnWording.size());
  size_t listed = 0;
  // Counts the keys outside kOwnWording: 487 - 53 = 434. A new key that is not entered there
  // raises this number and fails the test.
  for (const auto& key : keys) listed += kOwnWording.count(key) ? 0 : 1;
  EXPECT_EQ(listed, 434u);
  for (const auto& key : kOwnWording) {
    EXPECT_TRUE(en().has(key)) << key;
    EXPECT_TRUE(ru().has(key)) << key;
  }
}

TEST_F(StringTableTest, TheLanguagesDifferByExactlyTheThreeRussianOnlyKeys) {
  std::set<std::string> englishOnly, russianOnly;
  for (const auto& key : en().keys)
    if (!ru().has(key)) englishOnly.insert(key);
  for (const auto& key : ru().keys)
    if (!en().has(key)) russianOnly.insert(key);
  // Equality catches both a key that lacks its translation and an exception that is still listed
  // after its translation was added.
  EXPECT_EQ(englishOnly, kEnglishOnly);
  EXPECT_EQ(russianOnly, kRussianOnly);
}

// Keys of one language only are left out on both sides, so they may stand anywhere without
// shifting the comparison.
TEST_F(StringTableTest, BothFilesKeepTheSharedKeysInTheSameOrder) {
  std::vector<std::string> shared;
  for (const auto& key : en().keys)
    if (ru().has(key)) shared.push_back(key);
  std::vector<std::string> sharedInRussian;
  for (const auto& key : ru().keys)
    if (en().has(key)) sharedInRussian.push_back(key);
  EXPECT_EQ(shared, sharedInRussian);
}

TEST_F(StringTableTest, FamiliesFollowTheTableOrderWithTheirSizes) {
  std::vector<std::string> order;
  for (const auto& [family, size] : kFamilies) order.push_back(family);
  for (const auto* file : {&en(), &ru()}) {
    // Keys in the order home, logs, home would give three entries. The repeated name makes the
    // list differ from the expected order, so a family cannot be split.
    std::vector<std::string> seen;  // families in file order, one entry per run of keys
    for (const auto& key : file->keys)
      if (seen.empty() || seen.back() != familyOf(key)) seen.push_back(familyOf(key));
    EXPECT_EQ(seen, order) << "a family out of place or split";
  }
  // The sizes count the union of both languages: the 55 of "settings" include the three keys that
  // only Russian has. All sizes together give 487, the number of distinct keys.
  const auto keys = allKeys();
  for (const auto& [family, size] : kFamilies) {
    const auto count = std::count_if(keys.begin(), keys.end(), [&](const std::string& key) {
      return familyOf(key) == family;
    });
    EXPECT_EQ(static_cast<size_t>(count), size) << family;
  }
}

TEST_F(StringTableTest, KeysAreDottedLowerCamelCaseNames) {
  // One key of the list starts a component with a capital letter: "addConfig.NameLabel".
  const std::regex dotted(R"([a-z][A-Za-z0-9]*(\.[a-zA-Z][A-Za-z0-9]*)+)");
  // regex_match must cover the whole key, and at least one dot is needed: "app.title" passes,
  // "title" alone does not. Digits may follow a letter, as in "section2", but not begin a
  // component.
  for (const auto& key : allKeys()) EXPECT_TRUE(std::regex_match(key, dotted)) << key;
}

// These texts must be the same in both files, including the two notification texts, which are
// Russian in the English file as well.
TEST_F(StringTableTest, FixedTexts) {
  for (const auto* file : {&en(), &ru()}) {
    EXPECT_EQ(file->texts.at("notification.connected"), "Подключено к {server}");
    EXPECT_EQ(file->texts.at("notification.stop"), "Отключить");
    EXPECT_EQ(file->texts.at("settings.windowsProxyClient.singBoxHint"), "");
    EXPECT_EQ(file->texts.at("app.title"), "Quorvel");
  }
}

TEST_F(StringTableTest, TextsAreNotEmptyAndNotPaddedWithBlanks) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
  for (const auto* file : {&en(), &ru()}) {
    for (const auto& [key, text] : file->everyText()) {
      // This key is exempt from the rule; FixedTexts checks its text.
      if (key == "settings.windowsProxyClient.singBoxHint") continue;
      // ASSERT, because front() and back() below must not be called on an empty string.
      ASSERT_FALSE(text.empty()) << key;
      EXPECT_FALSE(isBlank(text.front()) || isBlank(text.back())) << key;
    }
  }
}

TEST_F(StringTableTest, EachLanguageIsWrittenInItsOwnScript) {
  // English holds Russian only in the two texts handed to the connection notification.
  for (const auto& [key, text] : en().everyText()) {
    // Skips the whole family, which FixedTexts pins word for word.
    if (familyOf(key) == "notification") continue;
    EXPECT_FALSE(hasCyrillic(text)) << key << ": " << text;
  }
  // Russian texts without Cyrillic are names and codes that read the same in both languages.
  const std::set<std::string> kNames = {"app.title",
                                        "tgLogin.idLabel",
                                        "home.protocols.option.vmess",
                                        "home.protocols.option.vless",
                                        "home.protocols.option.trojan",
                                        "home.protocols.option.shadowsocks",
                                        "settings.windowsProxyClient.hevSocks",
                                        "settings.windowsProxyClient.singBoxHint",
                                        "settings.tun.mtu",
                                        "settings.tab.tun",
                                        "subscriptionDetails.url",
                                        "subscriptionDetails.uuid"};
  std::set<std::string> withoutCyrillic;
  // Goes through every form of a counted text, so a single form without Cyrillic is enough to put
  // its key in the set.
  for (const auto& [key, text] : ru().everyText())
    if (!hasCyrillic(text)) withoutCyrillic.insert(key);
  // Works both ways: a new text without Cyrillic must be translated or listed, and a listed key
  // whose text gains Cyrillic must leave the list.
  EXPECT_EQ(withoutCyrillic, kNames) << "English left in the Russian table?";
}

TEST_F(StringTableTest, LegalPagesKeepTheirParagraphBreaksAndBullets) {
  for (const auto* file : {&en(), &ru()}) {
    const auto& content = file->texts.at("refundPolicy.section2.content");
    // A blank line separates paragraphs, and a bullet counts only at the start of a line. One of
    // each is enough to pass.
    EXPECT_NE(content.find("\n\n"), std::string::npos);
    EXPECT_NE(content.find("\n• "), std::string::npos);
    EXPECT_NE(file->texts.at("privacyPolicy.section1.content").find("\n• "), std::string::npos);
  }
  EXPECT_EQ(en().texts.at("privacyPolicy.section1.title"), "1. \"No-Logs\" Policy");
  EXPECT_EQ(en().texts.at("userAgreement.section4.title"), "4. Rights and Obligations of the User");
}

TEST_F(StringTableTest, FilesHoldOneKeyALine) {
  // A text, or a counted text's object on its line.
  const std::string quoted = R"re("([^"\\]|\\.)*")re";
  // Matches two blanks, a quoted key, a colon and a blank, then a text or an object on the same
  // line, such as {"plural": "n", "one": "x"}. The last comma is optional because the final entry
  // has none; the JSON parser refuses a misplaced one.
  const std::regex entry("  \"[^\"]+\": (" + quoted + "|\\{\"[a-z]+\": " + quoted + "(, \"[a-z]+\": " + quoted +
                         ")*\\}),?");
  for (const std::string language : {"en", "ru"}) {
    const auto text = readFile(std::filesystem::path(QUORVEL_STRINGS_DIR) / (language + ".json"));
    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts the text at each line break and moves start just past it. Characters after the last
    // break are not added to lines; the check of start below reports them. For "{\n}\n" start goes
    // from 0 to 2 to 4, the size.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << language << ": the file ends with a line break";
    // ASSERT, because front() and back() need a line to read.
    ASSERT_GE(lines.size(), 2u);
    // Lines are cut at "\n" from a file read in binary mode, so a carriage return would stay at
    // the end of the line and fail the comparison.
    EXPECT_EQ(lines.front(), "{");
    EXPECT_EQ(lines.back(), "}");
    // Leaves out the first and last line, which hold the braces. The index starts at 0, so the
    // message adds 1 to give the line number.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], entry)) << language << " line " << i + 1 << ": " << lines[i];
    // One line for each key and two for the braces: 484 English keys make 486 lines.
    EXPECT_EQ(lines.size(), loadStringFile(language).keys.size() + 2) << language;
  }
}

}  // namespace
}  // namespace app::l10n_test
