/*
 * Holds the table of faults that are already known, and the matcher for the picture names in it.
 * Each row joins a check, a piece of text, a reason and a list of name patterns. The patterns are
 * kept as narrow as the fault, by brightness or language where it shows only there.
 */
#include "tests/gallery/known_faults.h"

namespace app::gallery {

const std::vector<KnownFault>& knownFaults() {
  // Built on the first call and then shared, so the returned reference stays valid until the
  // program ends. An underscore before the star matters: "home-servers_*" does not take in
  // "home-servers-grid_light", because the character after "servers" differs.
  static const std::vector<KnownFault> faults = {
      {Check::floatingButton,
       "",
       "issue 47, 3: a floating button over a control at rest",
       {"subscriptions_*", "app-routing_*", "site-routing_*", "home-connected_*_en_*", "home-connected-grid_*",
        "home-message-bar_*", "home-servers_*_ru_*", "home-servers-grid_*", "home-smart-connect_*_ru_*",
        "home-update-banner_*", "tabs-home_*_ru_*"}},
      {Check::barrier,
       "",
       "issue 47, 4: the dialog's barrier stops above the bottom bar",
       {"telegram-dialog*", "process-picker-search_*", "process-picker-failed_*", "profile-devices-sheet_*",
        "partner-buy-days_*", "partner-withdraw_*"}},
      {Check::contrast,
       ", #9E9E9E)",
       "issue 47, 4: grey #9E9E9E text",
       {"about_light_*", "about-unlinked_light_*", "add-config_light_*", "add-config-error_light_*",
        "add-config-filled_light_*", "config-details-shadowsocks_light_*", "config-details-trojan_light_*",
        "config-details-vless_light_*", "config-details-vmess_light_*", "logs-empty_light_*",
        "subscription-details_light_*", "subscription-details-copy-menu_light_*",
        "subscription-details-traffic_light_*", "subscription-details-unlimited_light_*",
        "subscription-details-url-selected_light_*", "subscription-details-used-up_light_*",
        "subscription-details-without-info_light_*", "subscriptions_light_*", "subscriptions-address-dialog_light_*",
        "subscriptions-delete-dialog_light_*"}},
      {Check::contrast,
       ", #34C759)",
       "issue 47, 4: the latency and connected green #34C759",
       {"home-connected_light_*", "home-connected-grid_light_*", "home-servers-grid_light_*"}},
      {Check::contrast,
       ", #59514347)",
       "issue 47, 4: the connect button's \"Inactive\" in muted grey (light)",
       {"home-empty_light_*", "home-empty-end_light_*", "home-first-run-choice_light_*",
        "home-update-banner-language_light_*", "language-dialog-auto-detected_light_*"}},
      {Check::contrast,
       ", #59D5C2C6)",
       "issue 47, 4: the connect button's \"Inactive\" in muted grey (dark)",
       {"home-empty_dark_*", "home-empty-end_dark_*", "home-first-run-choice_dark_*",
        "home-update-banner-language_dark_*", "language-dialog-auto-detected_dark_*"}},
      // Found by the check beyond what issue 47 names.
      {Check::contrast,
       ", #4CAF50)",
       "a subscription's \"Active\" chip: green #4CAF50 on its green tint",
       {"subscription-details_light_*", "subscription-details-copy-menu_light_*",
        "subscription-details-unlimited_light_en_*", "subscription-details-url-selected_light_*",
        "subscriptions_light_*", "subscriptions-address-dialog_light_*", "subscriptions-delete-dialog_light_*"}},
      {Check::contrast,
       ", #F44336)",
       "error texts and the delete action in red #F44336",
       {"add-config-error_light_*", "subscriptions-delete-dialog_light_*", "subscriptions-error_light_*"}},
      {Check::contrast, ", #757575)", "the about page's footer in grey shade 600", {"about-links_*"}},
      {Check::contrast,
       ", #B3514347)",
       "a support message's time at 70% of its colour (light)",
       {"support-conversation_light_*"}},
      {Check::contrast,
       ", #B3FFD9E4)",
       "a support message's time at 70% of its colour (dark)",
       {"support-conversation_dark_*"}},
  };
  return faults;
}

// Each star stands for any run of characters, even none; the rest must match exactly and to the
// end of the text. The part before the first star is compared, then the part after it is tried by
// recursion at each later position.
bool matchesPattern(std::string_view pattern, std::string_view text) {
  const std::size_t star = pattern.find('*');
  // Without a star the whole text must be equal, so an empty pattern matches only an empty text.
  if (star == std::string_view::npos) return pattern == text;
  // substr cuts a short text off at its end, so a text shorter than the head simply compares
  // unequal. Past this line star is at most text.size(), which keeps the substr calls below in
  // range.
  if (text.substr(0, star) != pattern.substr(0, star)) return false;
  const std::string_view rest = pattern.substr(star + 1);
  // "home-servers_*_ru_*" on "home-servers_light_ru_1": the star is at 13, and "_ru_*" first fits
  // at 18, after "light". The inner call then has an empty rest, which matches only at from ==
  // text.size(), hence the <=.
  for (std::size_t from = star; from <= text.size(); ++from) {
    if (matchesPattern(rest, text.substr(from))) return true;
  }
  return false;
}

}  // namespace app::gallery
