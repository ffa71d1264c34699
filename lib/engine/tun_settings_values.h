// The TUN settings as the settings screens read them from the plugin's "getTunSettings" answer,
// the text the TUN screen compares to know whether anything changed, and the MTU check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/channels/encodable_value.h"

namespace app {

inline constexpr char kDefaultPrimaryDns[] = "1.1.1.1";
inline constexpr char kDefaultSecondaryDns[] = "1.0.0.1";
inline constexpr int64_t kDefaultMtu = 1500;

// The texts of the TUN screen's three fields.
struct TunSettingsFields {
  std::string primaryDns;
  std::string secondaryDns;
  std::string mtu;
};

// The card's copy of the settings, written back together with the selective-routing flag.
struct TunSettingsValues {
  std::string primaryDns = kDefaultPrimaryDns;
  std::string secondaryDns = kDefaultSecondaryDns;
  int64_t mtu = kDefaultMtu;
  bool selectiveRouting = false;
};

// The answer as a map with text keys; null gives an empty map. Throws FormatError for any other
// kind of answer, or for a "primaryDns" or "secondaryDns" that is present but not a text.
toolkit::EncodableMap tunSettingsAnswerMap(const toolkit::EncodableValue& answer);

// The DNS text under `key`; none when missing or null.
std::optional<std::string> dnsText(const toolkit::EncodableMap& answer, const char* key);
// "mtu" as an integer, else the decimal reading of its text; none when neither gives a number.
std::optional<int64_t> mtuOf(const toolkit::EncodableMap& answer);

// What the screen's fields show for an answer (defaults for what is missing). Throws as
// tunSettingsAnswerMap does.
TunSettingsFields tunFieldsFromAnswer(const toolkit::EncodableValue& answer);
// The card's values for an answer: a boolean flag as it is, a number as true when not 0,
// anything else false. Throws as tunSettingsAnswerMap does.
TunSettingsValues tunValuesFromAnswer(const toolkit::EncodableValue& answer);

// The three trimmed texts joined by "|": equal payloads mean nothing to send.
std::string tunFieldsPayload(const TunSettingsFields& fields);

// The MTU the screen sends for the field's text: a whole decimal number within the tunnel's
// bounds (native/tun_mtu.h: 1 to 2,147,483,647, which the runner takes too); none for anything else.
std::optional<int32_t> parseMtu(std::string_view text);

// The "setTunSettings" arguments of the screen (three keys) and of the card (all four; the MTU
// left out when the runner would refuse it, so that it keeps what it has).
toolkit::EncodableValue tunScreenArguments(const std::string& primaryDns, const std::string& secondaryDns, int32_t mtu);
toolkit::EncodableValue tunCardArguments(const TunSettingsValues& values);

}  // namespace app
