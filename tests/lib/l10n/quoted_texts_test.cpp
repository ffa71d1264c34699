/*
 * Holds the exact wording and the parameters of selected keys and compares them with the English
 * and Russian string files. The fixture loads both files once, and its tests only read them. One
 * test compares the wording; another turns the same lists into a map of allowed placeholders and
 * applies it to every text of both files, so keys outside the lists may have none. A third
 * compares the placeholders of the two languages directly. The last test checks the two
 * placeholder helpers on fixed strings and needs no files.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/lib/l10n/string_table_files.h"

namespace app::l10n_test {
namespace {

// One expected entry. The wording test reads the two texts, and the placeholder test reads only
// the key and the parameters, which is why kLegalParameters can use the same type.
struct QuotedText {
  std::string key;
  // Names without their braces, in the form placeholdersOf returns. Being a set, it ignores order
  // and repetition: "{received} of {total} MB" has {"received", "total"}.
  std::set<std::string> parameters;
  // Compared with StringFile::texts, so for a counted text this is its "other" form, or its "many"
  // form when it has no "other".
  std::string english;
  // None and an empty string differ here: none demands that the key is absent from the Russian
  // file, while an empty string demands an entry whose text is empty.
  std::optional<std::string> russian;  // none: Russian has no entry
};

// The texts of the keys with parameters and of the error and warning texts, word for word (of a
// counted text, its form for 5; the English "(s)" texts became counted ones).
const std::vector<QuotedText> kQuotedTexts = {
    {"app.title", {}, "Quorvel", "Quorvel"},
    {"update.banner", {"version"}, "A new version is available ({version}).", "Доступна новая версия ({version})."},
    {"update.title", {"version"}, "Update to {version}", "Обновление до {version}"},
    {"update.size", {"received", "total"}, "{received} of {total} MB", "{received} из {total} МБ"},
    {"update.failed", {}, "Could not download the update. You can download it from the website.", "Не удалось скачать обновление. Можно скачать его с сайта."},
    {"partner.canBuyDays", {"days"}, "Can extend subscription for {days} days", "Можно продлить подписку на {days} дней"},
    {"partner.spendConfirm", {"days"}, "Spend your partner balance to extend the subscription for {days} days?", "Потратить партнёрский баланс и продлить подписку на {days} дней?"},
    {"partner.actionFailed", {}, "Action failed. Try again later.", "Не удалось выполнить действие. Попробуйте позже."},
    {"support.error", {"code"}, "Support error: {code}", "Ошибка поддержки: {code}"},
    {"subscriptions.error.httpStatus", {"status"}, "The subscription server answered with error {status}", "Сервер подписки ответил ошибкой {status}"},
    {"news.error", {}, "Could not load news.", "Не удалось загрузить новости."},
    {"profile.subscriptionActive", {"date"}, "Active until {date}", "Активна до {date}"},
    {"profile.subscriptionInactiveDate", {"date"}, "Inactive since {date}", "Не активна с {date}"},
    {"profile.subscriptionDaysLeft", {"count"}, "{count} days remaining", "Осталось дней: {count}"},
    {"profile.subscriptionSyncError", {}, "Could not synchronize subscription. Try again.", "Не удалось синхронизировать подписку. Попробуйте еще раз."},
    {"profile.startTrial", {"days"}, "Start free trial {days} days", "Взять пробный период {days} дней"},
    {"profile.trialFailed", {}, "Could not activate trial", "Не удалось активировать пробный период"},
    {"profile.error.network", {}, "We could not contact Google or the backend. Check your connection and try again.", "Не удалось связаться с Google или сервером. Проверьте подключение и попробуйте ещё раз."},
    {"profile.error.backend", {}, "The backend rejected the Google token. Please try again later.", "Бэкенд отклонил токен Google. Повторите попытку позже."},
    {"profile.error.timeout", {}, "Authentication timed out. Try again.", "Тайм-аут при авторизации. Попробуйте ещё раз."},
    {"profile.error.invalidResponse", {}, "Received an unexpected response from the backend.", "Сервер вернул неожиданный ответ."},
    {"profile.error.unsupported", {}, "Google sign-in is not available on this platform.", "Вход через Google недоступен на этой платформе."},
    {"profile.error.windowsClientIdMissing", {}, "Desktop login requires GOOGLE_WINDOWS_CLIENT_ID to be configured.", "Для входа на Windows необходимо указать GOOGLE_WINDOWS_CLIENT_ID."},
    {"profile.error.unknown", {}, "Could not complete authentication. Please retry.", "Не удалось завершить авторизацию. Попробуйте снова."},
    {"tgLogin.cooldown", {"seconds"}, "Please wait {seconds}s and try again.", "Подождите {seconds} сек. и попробуйте снова."},
    {"tgLogin.error.idRequired", {}, "Enter your Telegram ID.", "Введите Telegram ID."},
    {"tgLogin.error.notLinked", {}, "Telegram ID not found. Message our bot and press Start first.", "Этот Telegram ID не найден. Сначала напишите нашему боту и нажмите Start."},
    {"tgLogin.error.sendFailed", {}, "Failed to send the code. Try again later.", "Не удалось отправить код. Попробуйте позже."},
    {"tgLogin.error.codeRequired", {}, "Enter the code from the bot.", "Введите код из бота."},
    {"tgLogin.error.codeNotRequested", {}, "Request a code first.", "Сначала запросите код."},
    {"tgLogin.error.codeExpired", {}, "Code expired. Request a new one.", "Код истёк. Запросите новый."},
    {"tgLogin.error.invalidCode", {}, "Invalid code.", "Неверный код."},
    {"tgLogin.error.tooManyAttempts", {}, "Too many attempts. Request a new code.", "Слишком много попыток. Запросите новый код."},
    {"tgLogin.error.unknown", {}, "Error. Please try again later.", "Ошибка. Попробуйте позже."},
    {"home.configUpdateFailed", {}, "Could not update configuration", "Не удалось обновить конфигурацию"},
    {"home.activeSubscription", {"name"}, "Active subscription: {name}", "Активная подписка: {name}"},
    {"home.smartConnect.failed", {}, "Smart connect could not find a working server.", "Умное подключение не нашло рабочий сервер."},
    {"home.smartConnect.noServers", {}, "Add a server before using Smart connect.", "Сначала добавьте сервер, чтобы использовать умное подключение."},
    {"home.protocols.serversCount", {"count"}, "{count} servers available", "{count} серверов доступно"},
    {"home.status.error", {}, "Error", "Ошибка"},
    {"connection.connectedTo", {"server"}, "Connected to {server}", "Подключено к {server}"},
    {"connection.error", {}, "Connection error", "Ошибка подключения"},
    {"notification.connected", {"server"}, "Подключено к {server}", "Подключено к {server}"},
    {"notification.stop", {}, "Отключить", "Отключить"},
    {"settings.languageCurrent", {"language"}, "Current: {language}", "Текущий: {language}"},
    {"settings.windowsProxyClient.singBoxHint", {}, "", ""},
    {"settings.tun.mtuHint", {}, "Recommended 1200-1500.\nOther values are allowed but may be unstable.", "Рекомендуется 1200–1500.\nДругие значения допустимы, но могут работать нестабильно."},
    {"settings.savedNotApplied", {}, "Settings saved, but the VPN could not reconnect", "Настройки сохранены, но VPN не удалось переподключить"},
    {"settings.tun.invalidMtu", {}, "Invalid MTU value", "Неправильное значение MTU"},
    {"appRouting.error", {}, "Failed to load app list", "Не удалось загрузить список приложений"},
    {"siteRouting.error", {}, "Failed to load site routing rules", "Не удалось загрузить правила маршрутизации сайтов"},
    {"addConfig.validation", {}, "Please enter a configuration", "Введите конфигурацию"},
    {"addConfig.errorUnsupported", {}, "Invalid configuration format or unsupported protocol", "Неверный формат или неподдерживаемый протокол"},
    {"addConfig.snackbarSuccess", {"count"}, "{count} configurations added successfully", "Успешно добавлено конфигураций: {count}"},
    {"addConfig.errorParsing", {"error"}, "Error parsing configuration: {error}", "Ошибка разбора конфигурации: {error}"},
    {"subscriptions.validationUrl", {}, "Please enter a URL", "Введите URL подписки"},
    {"subscriptions.snackbarActive", {"name"}, "Active subscription: {name}", "Активная подписка: {name}"},
    {"subscriptions.updatedAt", {"date"}, "Updated: {date}", "Обновлено: {date}"},
    {"subscriptions.serverCount", {"count"}, "{count} servers", "{count} серверов"},
    {"subscriptions.previewDaysLeft", {"days"}, "{days}d", "{days}д"},
    {"subscriptions.deletePrompt", {"name"}, "Are you sure you want to delete \"{name}\"?", "Удалить «{name}»?"},
    {"subscriptions.deleteDescription", {"count"}, "This will also remove {count} server configurations from this subscription.", "Также будут удалены {count} конфигураций серверов из этой подписки."},
    {"subscriptions.deleteToast", {"count", "name"}, "Subscription \"{name}\" and {count} servers removed", "Подписка «{name}» и {count} серверов удалены"},
    {"subscriptionDetails.daysValue", {"days"}, "{days} days", "{days} дней"},
    {"subscriptionDetails.timeValueHoursMinutes", {"hours", "minutes"}, "{hours}h {minutes}m", "{hours} ч {minutes} мин"},
    {"subscriptionDetails.timeValueMinutes", {"minutes"}, "{minutes}m", "{minutes} мин"},
    {"subscriptionDetails.serversAvailable", {"count"}, "{count} servers available", "Доступно серверов: {count}"},
    {"about.version", {"version"}, "Version {version}", "Версия {version}"},
};

// The legal pages fill these from settings of the build: the owner firm and the support mail.
const std::vector<QuotedText> kLegalParameters = {
    {"userAgreement.section1.p3", {"company"}, "", ""},
    {"refundPolicy.section2.content", {"email"}, "", ""},
    {"refundPolicy.contacts.email", {"email"}, "", ""},
};

// Texts of our own with parameters: the account devices card's count, whose Russian text the card
// showed in both languages before it had keys; the failed connect that names its tunnel program.
const std::vector<QuotedText> kOwnTexts = {
    {"profile.accountDevicesCount", {"count"}, "Devices: {count}", "Устройств: {count}"},
    {"home.connectFailure.tunnelFailed", {"program"}, "Could not connect: the tunnel program {program} did not start.",
     "Не удалось подключиться: программа туннеля {program} не запустилась."},
};

// Shares the two parsed files among the tests of this suite. No test may change them, since the
// tests after it read the same objects.
class QuotedTextsTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so each file is read and parsed
  // a single time. A file that breaks the rules of parseStringFile throws here, before a test
  // looks at its texts.
  static void SetUpTestSuite() {
    en_ = new StringFile(loadStringFile("en"));
    ru_ = new StringFile(loadStringFile("ru"));
  }
  // Runs once after the last test of the suite. Freeing the files in a per-test TearDown instead
  // would leave the next test with dangling pointers.
  static void TearDownTestSuite() {
    delete en_;
    delete ru_;
  }
  // Static because GoogleTest creates a new fixture object for each test, and members of that
  // object would not last from one test to the next.
  static inline StringFile* en_ = nullptr;
  static inline StringFile* ru_ = nullptr;
};

TEST_F(QuotedTextsTest, QuotedTextsAreWordForWord) {
  // A copy, because the constant list cannot be extended. The entries of kLegalParameters are not
  // added, so only their parameters are checked, in the next test.
  std::vector<QuotedText> all = kQuotedTexts;
  all.insert(all.end(), kOwnTexts.begin(), kOwnTexts.end());
  for (const auto& quoted : all) {
    // Adds the key to the message of each failure in this pass of the loop, so the checks below
    // need not name it.
    SCOPED_TRACE(quoted.key);
    // ASSERT, because at() on the next line throws for a missing key. It ends the whole test, so
    // the entries after a missing key are not compared in that run.
    ASSERT_TRUE(en_->has(quoted.key));
    // The comparison is exact, down to line breaks and punctuation. The MTU hint, for example, has
    // a plain hyphen in the English "1200-1500" but an en dash in the Russian "1200–1500".
    EXPECT_EQ(en_->texts.at(quoted.key), quoted.english);
    if (quoted.russian) {
      ASSERT_TRUE(ru_->has(quoted.key));
      EXPECT_EQ(ru_->texts.at(quoted.key), *quoted.russian);
    } else {
      // An entry without a Russian text fails as soon as the Russian file gains the key, so the
      // list has to be updated together with the file.
      EXPECT_FALSE(ru_->has(quoted.key));
    }
  }
}

// Works in both directions: a listed key must have exactly its parameters, and a key in none of
// the lists must have no placeholder. Adding a parameter to a text therefore means adding it to
// one of the lists as well, or this test fails.
TEST_F(QuotedTextsTest, OnlyTheKeysWithParametersHavePlaceholders) {
  std::map<std::string, std::set<std::string>> expected;
  // The loop goes over pointers, which avoids copying the lists. Were a key in two lists, the
  // later one would replace the parameters of the earlier; the three lists have no key in common.
  for (const auto* list : {&kQuotedTexts, &kLegalParameters, &kOwnTexts})
    for (const auto& quoted : *list) expected[quoted.key] = quoted.parameters;
  for (const auto* file : {en_, ru_}) {
    // everyText returns a counted key once for each of its forms, so every form must have the full
    // set of parameters, not just the one kept in texts.
    for (const auto& [key, text] : file->everyText()) {
      const auto it = expected.find(key);
      // "update.banner" is expected to have {"version"} in both languages; a key that is not in
      // the map is compared with the empty set.
      EXPECT_EQ(placeholdersOf(text), it == expected.end() ? std::set<std::string>{} : it->second) << key;
      // placeholdersOf passes over a malformed placeholder such as "{server" without a sign, so
      // the braces that are left need a check of their own.
      EXPECT_FALSE(hasStrayBrace(text)) << key << ": " << text;
    }
  }
}

// Compares each Russian form with the one English text kept in texts, not form by form, since the
// two languages have different plural categories: Russian "few" has no English counterpart.
TEST_F(QuotedTextsTest, RussianTextsHaveTheEnglishPlaceholdersAndNoOther) {
  for (const auto& [key, text] : ru_->everyText()) {
    // A key that only Russian has offers nothing to compare with, and at() below would throw for
    // it.
    if (!en_->has(key)) continue;
    // Sets are compared, so a translation may put its parameters in another order or repeat one,
    // but may not drop, add or rename one.
    EXPECT_EQ(placeholdersOf(text), placeholdersOf(en_->texts.at(key))) << key;
  }
}

TEST(PlaceholderTest, FindsNamedPlaceholdersAndStrayBraces) {
  EXPECT_EQ(placeholdersOf("{received} of {total} MB"), (std::set<std::string>{"received", "total"}));
  // A repeated placeholder counts once.
  EXPECT_EQ(placeholdersOf("{days}d and {days}"), (std::set<std::string>{"days"}));
  EXPECT_TRUE(placeholdersOf("no placeholder").empty());
  EXPECT_FALSE(hasStrayBrace("Connected to {server}"));
  // Without its closing brace, "{server" does not match the placeholder pattern, so the "{"
  // remains after the real placeholders are removed.
  EXPECT_TRUE(hasStrayBrace("Connected to {server"));
  // The pattern wants a letter directly after "{", so blanks inside the braces make both of them
  // stray.
  EXPECT_TRUE(hasStrayBrace("{ count }"));
  // One brace of each kind is not enough: in the wrong order they form no placeholder, and both
  // are left over.
  EXPECT_TRUE(hasStrayBrace("}{"));
}

}  // namespace
}  // namespace app::l10n_test
