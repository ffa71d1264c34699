/*
 * Subscription content is tried as JSON first: an object goes to the panel reader, and whatever
 * else comes up, including text that is not JSON, is read as one share link a line. Both ways end
 * in parseConfigLine, which picks a reader by the link's scheme and turns its exceptions into a
 * log line and a null result, so one bad link does not stop the rest. The link readers share one
 * order: split the link, fill in defaults, demand a host and a port, then take an id. The state
 * kept between calls is the id counter, which is atomic.
 */
#include "lib/subscriptions/subscription_parser.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "base/unicode_text.h"
#include "lib/subscriptions/protocols/shadowsocks_config.h"
#include "lib/subscriptions/protocols/trojan_config.h"
#include "lib/subscriptions/protocols/vless_config.h"
#include "lib/subscriptions/protocols/vmess_config.h"
#include "lib/utils/app_log.h"
#include "lib/utils/base64.h"
#include "lib/utils/flat_json.h"
#include "lib/utils/format_error.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

// The JSON path filters its strings by this list, while parseConfigLine tests the same four
// prefixes itself. A new scheme has to be added in both places, or its links are dropped from JSON
// answers.
constexpr std::string_view kSchemes[] = {"vmess://", "vless://", "trojan://", "ss://"};
// Deeper JSON is not read: walking it would exhaust the stack.
constexpr int kMaxJsonDepth = 256;

bool isSupportedScheme(std::string_view link) {
  for (std::string_view scheme : kSchemes) {
    if (startsWith(link, scheme)) return true;
  }
  return false;
}

// A single pass without recursion, so the check itself cannot run out of stack. Brackets inside
// strings do not count. With the limit of 256, the 257th bracket left open ends the scan with
// true. Whether the brackets match is left to the JSON parser.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets after it are still taken as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Parses JSON text; the failure names the position only, never the text.
Json parseJson(std::string_view text) {
  // Only a text that opens with an array or an object can nest: share links are not scanned.
  const size_t first = text.find_first_not_of(" \t\r\n");
  const bool container = first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
  if (container && nestsTooDeep(text)) throw FormatError("JSON nested too deeply");
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw FormatError("Invalid JSON at byte " + std::to_string(e.byte));
  } catch (const Json::exception&) {
    // A number out of range, for one; the reader's own text would quote the body.
    throw FormatError("Invalid JSON value");
  }
}

// A string comes back without its quotes and another value as compact JSON, so 443 and "443" both
// give the text 443. Fields that panels write either way are read through this.
std::string textForm(const Json& value) {
  return value.is_string() ? value.get<std::string>() : dumpCompact(value);
}

// A plain decimal of digits only (no sign, no blanks) that fits an int.
std::optional<int> plainDecimal(std::string_view text) {
  // Nine digits at most: the largest value, 999999999, fits an int, so the loop below cannot
  // overflow. Leading zeros are accepted and count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A port as links write it; anything else reads as no port (0).
int portOrZero(std::string_view text) {
  const auto port = plainDecimal(text);
  // "70000" and "abc" both give 0, the same as a written "0". requireServerAddress refuses that
  // value, so callers need no separate error for a bad port.
  return port && *port <= 65535 ? *port : 0;
}

// A server is only as good as its address: a link without a host or a port gives none.
void requireServerAddress(std::string_view kind, std::string_view address, int port) {
  if (address.empty()) throw FormatError(std::string(kind) + " link has no host");
  if (port <= 0) throw FormatError(std::string(kind) + " link has no valid port");
}

// Out of range gives none instead of a cut-off number, so the caller chooses the fallback.
std::optional<int> toIntIfFits(std::optional<int64_t> value) {
  if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// -1 marks a character that is no hexadecimal digit; 0 cannot, being the value of '0'.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape at `pos`, if one is there.
std::optional<char16_t> unicodeEscapeAt(std::string_view text, size_t pos) {
  // `pos` must not lie past the end of the text: the subtraction is unsigned and would wrap to a
  // huge length. The loop in decodeUnicodeEscapes keeps to this.
  if (text.size() - pos < 6 || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  int unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + digit;
  }
  return static_cast<char16_t>(unit);
}

std::string decodeUnicodeEscapes(std::string_view text) {
  std::string out;
  char16_t pendingHigh = 0;
  // 0 can stand for "nothing held back" because a high surrogate is at least 0xD800. This has to
  // run before other output is added, or the replacement character would land after the text that
  // follows it.
  const auto flushHigh = [&] {
    if (pendingHigh != 0) quorvel::AppendUtf8(out, kReplacementCharacter);
    pendingHigh = 0;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const auto unit = unicodeEscapeAt(text, pos);
    if (!unit) {
      flushHigh();
      out += text[pos++];
      continue;
    }
    pos += 6;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      // Two high surrogates in a row: the first has lost its partner and is written out before the
      // second takes its place.
      flushHigh();
      pendingHigh = *unit;
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      if (pendingHigh != 0) {
        quorvel::AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (*unit - 0xDC00));
        pendingHigh = 0;
      } else {
        quorvel::AppendUtf8(out, kReplacementCharacter);
      }
    } else {
      flushHigh();
      quorvel::AppendUtf8(out, *unit);
    }
  }
  // The text may end on a high surrogate, which would otherwise vanish.
  flushHigh();
  return out;
}

// Must test for the same two marks as decodeRemark below. If that learns another kind of escape
// and this does not, the overload for held strings would return such remarks undecoded.
bool remarkHasEscapes(std::string_view text) {
  return text.find('%') != std::string_view::npos || text.find("\\u") != std::string_view::npos;
}

std::string decodeRemark(std::string_view text) {
  if (text.find('%') != std::string_view::npos) {
    try {
      // An escape is three characters for one byte: what decodes differs from the text.
      return percentDecode(text);
    } catch (const std::exception& e) {
      appLog("Error decoding remark \"" + escapeForLog(text) + "\": " + e.what());
      return std::string(text);
    }
  }
  if (text.find("\\u") != std::string_view::npos) return decodeUnicodeEscapes(text);
  return std::string(text);
}

// A remark already held: kept as it is when there is nothing to decode.
std::string decodeRemark(std::string&& text) {
  if (!remarkHasEscapes(text)) return std::move(text);
  return decodeRemark(std::string_view(text));
}

// The fields of a VMess link's object as the full JSON reader holds them.
class JsonVmessObject {
 public:
  // Holds a reference, so the JSON value must outlive this object; parseVmess keeps it in a local
  // variable during the call.
  explicit JsonVmessObject(const Json& json) : json_(json) {}
  std::optional<std::string> optionalText(const char* key) const { return optionalString(json_, key); }
  std::optional<std::string> textForm(const char* key) const {
    const Json* value = presentField(json_, key);
    return value ? std::optional(app::textForm(*value)) : std::nullopt;
  }
  // A JSON string is required here, unlike in textForm: a true or a number does not match,
  // whatever its text form is.
  bool isText(const char* key, std::string_view text) const {
    const Json* value = presentField(json_, key);
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
  }

 private:
  const Json& json_;
};

// The same over the light reader's object.
class FlatVmessObject {
 public:
  explicit FlatVmessObject(const FlatJsonObject& object) : object_(object) {}
  std::optional<std::string> optionalText(const char* key) const { return object_.optionalText(key); }
  std::optional<std::string> textForm(const char* key) const {
    const FlatJsonValue* value = object_.present(key);
    return value ? std::optional(value->textForm()) : std::nullopt;
  }
  bool isText(const char* key, std::string_view text) const {
    const FlatJsonValue* value = object_.present(key);
    return value != nullptr && value->kind == FlatJsonValue::Kind::kText && value->text() == text;
  }

 private:
  const FlatJsonObject& object_;
};

// Written once for both readers; `Object` must offer optionalText, textForm and isText with the
// same meaning in each, or a link's result would depend on which reader took it.
template <class Object>
ProtocolConfigPtr vmessFromObject(const Object& json) {
  const auto firstOf = [&](const char* key, const char* fallbackKey) {
    // The second key is asked when the first gives no value. An empty string returned for the
    // first counts as a value and is kept.
    auto value = json.optionalText(key);
    return value ? value : json.optionalText(fallbackKey);
  };
  std::string remark = firstOf("ps", "remark").value_or("Unknown VMess");
  int port = 0;
  // Read by its text form because links write the port as a number or as a string. Without a
  // usable one it stays 0 and the link is refused below.
  if (const auto portText = json.textForm("port")) port = portOrZero(*portText);
  VmessFields fields{
      .id = {},
      .remark = decodeRemark(std::move(remark)),
      .address = firstOf("add", "address").value_or(""),
      .port = port,
      .uuid = json.optionalText("id").value_or(""),
      .security = json.optionalText("security").value_or("auto"),
      .network = firstOf("net", "network").value_or("tcp"),
      .path = json.optionalText("path"),
      .host = json.optionalText("host"),
      .sni = json.optionalText("sni"),
      .fp = json.optionalText("fp"),
  };
  // "tls": "tls" turns TLS on even without an explicit server name.
  if (fields.sni && fields.sni->empty()) fields.sni.reset();
  // An explicit server name wins, then a host that is not empty, then the address. The reset just
  // above has to come first: it lets an empty "sni" reach this fallback.
  if (!fields.sni && json.isText("tls", "tls")) {
    fields.sni = fields.host && !fields.host->empty() ? *fields.host : fields.address;
  }
  requireServerAddress("VMess", fields.address, fields.port);
  // Taken after the address check, so a refused link does not use up a number of the counter.
  fields.id = SubscriptionParser::generateSequentialId();
  return std::make_shared<VmessConfig>(std::move(fields));
}

ProtocolConfigPtr parseVmess(std::string_view link) {
  const std::string bytes = base64Decode(link.substr(8));
  if (!isValidUtf8(bytes)) throw FormatError("VMess link is not valid UTF-8");
  // The flat object links hold takes the light reader; anything else the full one.
  if (const auto flat = FlatJsonObject::read(bytes)) return vmessFromObject(FlatVmessObject(*flat));
  const Json json = parseJson(bytes);
  if (!json.is_object()) throw FormatError("VMess link does not hold a JSON object");
  return vmessFromObject(JsonVmessObject(json));
}

// The remark of a link's fragment: its escapes decoded, every other character as written. This
// is what normalizing the fragment and then decoding it gives whenever the result is UTF-8; for
// the rest the fragment goes that longer way, which keeps it as normalized and logs it.
std::string remarkFromFragment(const UriView& uri, const char* fallback) {
  if (!uri.fragment || uri.fragment->empty()) return fallback;
  std::string remark = percentDecodeBytes(*uri.fragment);
  if (isValidUtf8(remark)) return remark;
  return decodeRemark(normalizeFragment(*uri.fragment));
}

// The host of a link's authority in lower case, as the server's address.
std::string addressOf(const UriView& uri) { return quorvel::ToLowerAscii(uri.host); }

ProtocolConfigPtr parseVless(std::string_view link) {
  const UriView uri = UriView::parse(link);
  const QueryReader query(uri.query.value_or(std::string_view()));
  // The id ends at the first '@' if the user part itself holds one; without one, find gives npos
  // and substr keeps the whole part.
  const std::string_view userInfo = uri.userInfo.substr(0, uri.userInfo.find('@'));
  // A value that is not plain digits, or has more than nine of them, reads as not set, so a bad
  // time-out does not cost the server.
  const auto intParam = [&](const char* key) -> std::optional<int> {
    const auto value = query.value(key);
    return value ? plainDecimal(*value) : std::nullopt;
  };
  // The defaults stand in for parameters the link leaves out. A missing port becomes 0, which
  // requireServerAddress then refuses. Multi mode is on for the exact text "true" and off for
  // anything else.
  VlessFields fields{
      .id = {},
      .remark = remarkFromFragment(uri, "VLess Server"),
      .address = addressOf(uri),
      .port = uri.port.value_or(0),
      .uuid = percentDecodeLenient(userInfo, false),
      .security = query.value("security").value_or("reality"),
      .type = query.value("type").value_or("tcp"),
      .path = query.value("path"),
      .host = query.value("host"),
      .flow = query.value("flow"),
      .sni = query.value("sni"),
      .fp = query.value("fp"),
      .pbk = query.value("pbk"),
      .sid = query.value("sid"),
      .mode = query.value("mode").value_or("auto"),
      .grpcHealthCheckTimeout = intParam("health_check_timeout"),
      .grpcIdleTimeout = intParam("idle_timeout"),
      .grpcMultiMode = query.value("multiMode") == "true",
  };
  requireServerAddress("VLESS", fields.address, fields.port);
  fields.id = SubscriptionParser::generateSequentialId();
  return std::make_shared<VlessConfig>(std::move(fields));
}

// Close to parseVless, with two differences to keep in mind: the whole user part is the password,
// with no cut at an '@', and a link that names no security gets "tls" rather than "reality".
ProtocolConfigPtr parseTrojan(std::string_view link) {
  const UriView uri = UriView::parse(link);
  const QueryReader query(uri.query.value_or(std::string_view()));
  TrojanFields fields{
      .id = {},
      .remark = remarkFromFragment(uri, "Trojan Server"),
      .address = addressOf(uri),
      .port = uri.port.value_or(0),
      .password = percentDecodeLenient(uri.userInfo, false),
      .security = query.value("security").value_or("tls"),
      .type = query.value("type").value_or("tcp"),
      .path = query.value("path"),
      .host = query.value("host"),
      .sni = query.value("sni"),
      .fp = query.value("fp"),
  };
  requireServerAddress("Trojan", fields.address, fields.port);
  fields.id = SubscriptionParser::generateSequentialId();
  return std::make_shared<TrojanConfig>(std::move(fields));
}

// Ordinary text can consist of Base64 letters by chance. Requiring valid UTF-8 of the result weeds
// out many such cases, and the caller then uses the text as written.
std::optional<std::string> tryDecodeBase64Text(std::string_view text) {
  std::optional<std::string> decoded = tryBase64DecodeUnpadded(text);
  if (decoded && !isValidUtf8(*decoded)) decoded.reset();
  return decoded;
}

// Whether the query after a Shadowsocks link's port names a plugin: the core's Shadowsocks
// outbound cannot carry one.
bool needsPlugin(std::string_view hostPart) {
  const size_t query = hostPart.find('?');
  if (query == std::string_view::npos) return false;
  const std::optional<std::string> plugin = QueryReader(hostPart.substr(query + 1)).value("plugin");
  // "plugin=" with nothing after it asks for no plugin, so such a link is still accepted.
  return plugin && !plugin->empty();
}

// Reads two forms: the whole body in Base64, holding "method:password@host:port", or a body
// written out whose user part may be Base64 by itself. The pieces are views into the link or into
// the two decoded strings, so those strings have to live until the fields have copied them.
ProtocolConfigPtr parseShadowsocks(std::string_view link) {
  const std::string_view afterScheme = link.substr(5);
  const std::string_view body = afterScheme.substr(0, afterScheme.find('#'));
  const size_t lastHash = link.rfind('#');
  const std::string_view remarkText = lastHash == std::string_view::npos ? "" : link.substr(lastHash + 1);
  std::string remark = decodeRemark(remarkText.empty() ? std::string_view("Shadowsocks") : remarkText);

  // '@' is in neither Base64 alphabet: a body holding one is written out, not encoded.
  const std::optional<std::string> decodedBody =
      body.find('@') == std::string_view::npos ? tryDecodeBase64Text(body) : std::nullopt;
  // With nothing decoded the body is used as written; a body without an '@' then leaves the host
  // part empty and is refused further down.
  const std::string_view decoded = decodedBody ? std::string_view(*decodedBody) : body;
  // The host holds no "@", so the last one ends the user part (a password may hold "@").
  std::string_view userInfo = decoded;
  std::string_view hostPart;
  if (const size_t at = decoded.rfind('@'); at != std::string_view::npos) {
    userInfo = decoded.substr(0, at);
    hostPart = decoded.substr(at + 1);
  }
  std::optional<std::string> decodedUser;
  // A ':' shows that method and password are written out. Without one the part is tried as Base64,
  // and the result is taken if it holds a ':'; otherwise the original text stays and becomes the
  // method, with an empty password.
  if (userInfo.find(':') == std::string_view::npos) {
    decodedUser = tryDecodeBase64Text(userInfo);
    if (decodedUser && decodedUser->find(':') != std::string::npos) userInfo = *decodedUser;
  }
  // The first ':' separates the two, so a password may hold more of them: "m:a:b" is method "m"
  // and password "a:b".
  const size_t colon = userInfo.find(':');

  std::string_view address;
  int port = 0;
  if (!hostPart.empty()) {
    std::string_view portText;
    if (const size_t close = hostPart.find(']'); hostPart.front() == '[' && close != std::string_view::npos) {
      // An IPv6 literal in brackets, as links write it.
      address = hostPart.substr(1, close - 1);
      // When the bracket is the last character, substr starts exactly at the end and gives an
      // empty view instead of throwing. The port text stays empty and the link is refused for
      // having no port.
      if (hostPart.substr(close + 1, 1) == ":") portText = hostPart.substr(close + 2);
    } else {
      // host:port, and whatever follows another ':' left out.
      const size_t hostEnd = hostPart.find(':');
      address = hostPart.substr(0, hostEnd);
      // Without a ':' the whole host part became the address and the port text stays empty, which
      // ends in a refusal. "host:8388:x" gives "8388".
      if (hostEnd != std::string_view::npos) {
        const std::string_view afterHost = hostPart.substr(hostEnd + 1);
        portText = afterHost.substr(0, afterHost.find(':'));
      }
    }
    // The port ends where a path, a query or a fragment begins ("host:8388/?outline=1").
    port = portOrZero(portText.substr(0, portText.find_first_of("/?#")));
  }
  // Checked before a configuration is made: without its plugin the server would be listed but
  // could not be used.
  if (needsPlugin(hostPart)) throw FormatError("Shadowsocks link needs a plugin, which is not supported");
  requireServerAddress("Shadowsocks", address, port);
  ShadowsocksFields fields{
      .id = SubscriptionParser::generateSequentialId(),
      .remark = std::move(remark),
      .address = std::string(address),
      .port = port,
      .method = std::string(userInfo.substr(0, colon)),
      .password = colon == std::string_view::npos ? "" : std::string(userInfo.substr(colon + 1)),
  };
  return std::make_shared<ShadowsocksConfig>(std::move(fields));
}

// Missing fields get display defaults rather than failing the subscription. Counters that could
// not be read stay empty, so they can be told apart from a real 0.
SubscriptionInfo infoFromUser(const Json& user) {
  int daysLeft = 0;
  if (const Json* days = presentField(user, "daysLeft")) {
    if (days->is_number_integer()) {
      // A JSON integer is held to the range of int: 5000000000 becomes 2147483647. An integer
      // parseInt gives no value for counts as the largest first and ends at the same limit.
      const int64_t value = SubscriptionInfo::parseInt(days).value_or(std::numeric_limits<int64_t>::max());
      daysLeft = static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    } else {
      // Other kinds, such as the string "30", are read from their text. What does not parse or
      // does not fit counts as 0 here and is not held to the limit as above.
      daysLeft = toIntIfFits(parseWholeNumber(textForm(*days))).value_or(0);
    }
  }
  std::optional<DateTime> expiresAt;
  // A date that does not parse is treated like a missing one: the result then expires 2592000
  // seconds, or 30 days, from now.
  if (auto text = optionalString(user, "expiresAt")) expiresAt = DateTime::tryParse(*text);
  const Json* limit = presentField(user, "trafficLimit");
  return SubscriptionInfo{
      .username = optionalString(user, "username").value_or("Unknown"),
      .shortUuid = optionalString(user, "shortUuid").value_or(""),
      .daysLeft = daysLeft,
      .trafficUsed = optionalString(user, "trafficUsed").value_or("0 B"),
      .trafficLimit = limit ? textForm(*limit) : "Unlimited",
      .lifetimeTrafficUsed = optionalString(user, "lifetimeTrafficUsed").value_or("0 B"),
      .trafficUsedBytes = SubscriptionInfo::parseInt(presentField(user, "trafficUsedBytes")),
      .trafficLimitBytes = SubscriptionInfo::parseInt(presentField(user, "trafficLimitBytes")),
      .isActive = optionalBool(user, "isActive").value_or(false),
      .userStatus = optionalString(user, "userStatus").value_or("UNKNOWN"),
      .expiresAt = expiresAt.value_or(DateTime::now() + std::chrono::seconds(2'592'000)),
  };
}

// Gathers the strings at any depth, object values included but not their keys, using its own stack
// instead of recursion. For ["a", ["b", "c"]] the inner array is pushed before "a", so "a" comes
// off first and the order is a, b, c. Schemes are not checked here. The pointers stay valid
// because `root` is not changed during the walk.
void collectRawLinks(const Json& root, std::vector<std::string>& links) {
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      std::string link = trimUnicode(value->get<std::string>());
      if (!link.empty()) links.push_back(std::move(link));
    } else if (value->is_array() || value->is_object()) {
      // Pushed in reverse so that the walk keeps the values' order.
      for (auto it = value->rbegin(); it != value->rend(); ++it) pending.push_back(&*it);
    }
  }
}

SubscriptionParseResult parseJsonSubscription(const Json& object) {
  const Json* payload = &object;
  // The payload may sit inside a "response" or, failing that, a "data" object; one such layer is
  // removed. If neither is an object, the answer itself is the payload.
  if (const Json* response = presentField(object, "response"); response && response->is_object()) {
    payload = response;
  } else if (const Json* data = presentField(object, "data"); data && data->is_object()) {
    payload = data;
  }
  SubscriptionParseResult result;
  if (payload->empty()) return result;
  try {
    if (const Json* user = presentField(*payload, "user")) {
      // Ends the reading before any link is collected: the catch below logs it and returns an
      // empty result.
      if (!user->is_object()) throw FormatError("\"user\" is not an object");
      result.info = infoFromUser(*user);
    }
    std::vector<std::string> links;
    // The order of the keys decides the order of the servers. Duplicates are not removed: a link
    // under two keys gives two configurations with different ids.
    for (const char* key : {"links", "ssConfLinks", "configs", "items"}) {
      if (const Json* value = presentField(*payload, key)) collectRawLinks(*value, links);
    }
    for (const std::string& link : links) {
      if (!isSupportedScheme(link)) continue;
      if (auto config = SubscriptionParser::parseConfigLine(link)) result.configs.push_back(std::move(config));
    }
  } catch (const std::exception& e) {
    // What was stored before the failure is still returned, so user information already read
    // survives an error among the links.
    appLog(std::string("Error parsing JSON subscription: ") + e.what());
  }
  return result;
}

}  // namespace

// Within a run the counter keeps ids apart, even for servers made in the same millisecond or on
// different threads. It starts again at 1 in the next run, where the time makes the difference.
std::string SubscriptionParser::generateSequentialId() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t next = ++counter;
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Written into one buffer: a subscription asks for one id a server.
  char text[64] = "config_";
  // 7 is the length of "config_". Two 64-bit numbers of at most 20 characters each and the '_'
  // bring the total to 48, so the 64 bytes suffice and to_chars cannot fail. No terminating zero
  // is written; the string is built from the range.
  char* end = std::to_chars(text + 7, text + sizeof text, millis).ptr;
  *end++ = '_';
  end = std::to_chars(end, text + sizeof text, next).ptr;
  return std::string(text, end);
}

// The scheme must stand at the very start, so callers trim first. Null covers both an unknown
// scheme, which is not logged, and a link its reader refused, which is.
ProtocolConfigPtr SubscriptionParser::parseConfigLine(std::string_view line) {
  using Reader = ProtocolConfigPtr (*)(std::string_view);
  Reader reader = nullptr;
  if (startsWith(line, "vmess://")) reader = parseVmess;
  else if (startsWith(line, "vless://")) reader = parseVless;
  else if (startsWith(line, "trojan://")) reader = parseTrojan;
  else if (startsWith(line, "ss://")) reader = parseShadowsocks;
  if (reader == nullptr) return nullptr;
  try {
    return reader(line);
  } catch (const std::exception& e) {
    appLog(std::string("Failed to parse config: ") + e.what());
    return nullptr;
  }
}

SubscriptionParseResult SubscriptionParser::parsePlainTextSubscription(std::string_view content) {
  SubscriptionParseResult result;
  const std::vector<std::string_view> lines = splitLineViews(trimmedUnicode(content));
  // An upper bound: a line gives one server at most, and blank or refused lines give none.
  result.configs.reserve(lines.size());
  for (const std::string_view rawLine : lines) {
    // The try sits inside the loop so that an exception costs one line and the servers already
    // read are kept.
    try {
      const std::string_view line = trimmedUnicode(rawLine);
      if (line.empty()) continue;
      if (auto config = parseConfigLine(line)) result.configs.push_back(std::move(config));
    } catch (const std::exception& e) {
      appLog(std::string("Error parsing config line: ") + e.what());
    }
  }
  return result;
}

SubscriptionParseResult SubscriptionParser::parseSubscription(std::string_view content, std::string_view /*source*/) {
  appLog("Parsing subscription content from : ");
  try {
    const Json json = parseJson(content);
    // Valid JSON that is not an object, such as an array or a quoted string, falls through to the
    // plain text reader. An object does not, even when it yields no servers.
    if (json.is_object()) return parseJsonSubscription(json);
  } catch (const FormatError& e) {
    appLog(std::string("Not a JSON format, trying as plain text: ") + e.what());
  }
  return parsePlainTextSubscription(content);
}

}  // namespace app
