/*
 * Turns the raw answer of a subscription download into text and figures, and builds the headers of
 * its request. A body passes through decodeBody, which settles the character set, and then
 * unwrapBody, which peels off Base64 or an HTML attribute. The title and usage headers are read
 * separately, and what they cannot use becomes none rather than an error. The functions keep no
 * state between calls, and the current time is passed in.
 */
#include "lib/subscriptions/subscription_download.h"

#include <cstdio>
#include <limits>

#include "base/ascii.h"
#include "base/unicode_text.h"
#include "lib/utils/app_log.h"
#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app::subscription_download {
namespace {

// A Latin-1 byte has the same number as its Unicode code point, so each byte is encoded by itself:
// 0xE9 becomes C3 A9. The cast keeps bytes from 0x80 up from turning negative where char is
// signed.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) quorvel::AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

void requireUtf8(std::string_view bytes) {
  if (!isValidUtf8(bytes)) throw FormatError("The body is not valid UTF-8");
}

struct ContentType {
  std::string mime;
  std::string charset;
};

// Splits off the type and looks for "charset" among the parameters: `Text/HTML; Charset="UTF-8"`
// gives "text/html" and "utf-8". Both come out in lower case because decodeBody compares them
// exactly. If charset is repeated, the last one counts.
ContentType readContentType(std::string_view header) {
  ContentType type;
  const auto parts = split(header, ';');
  // Reads the first part unconditionally, so split must return at least one part even for an empty
  // header, which fetchSubscription passes when the answer has no content type.
  type.mime = quorvel::ToLowerAscii(trimAscii(parts[0]));
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string piece = trimAscii(parts[i]);
    const size_t eq = piece.find('=');
    if (eq == std::string::npos || quorvel::ToLowerAscii(trimAscii(piece.substr(0, eq))) != "charset") continue;
    std::string value = trimAscii(piece.substr(eq + 1));
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    type.charset = quorvel::ToLowerAscii(value);
  }
  return type;
}

// Tests the limit before adding, because signed overflow is undefined. The maximum plus 1 stays
// the maximum.
int64_t saturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
  return a + b;
}

// `lowerWord` must already be in lower case, and `pos` must not lie past the end of `text`, or the
// unsigned subtraction would wrap and the loop read out of bounds.
bool matchesIgnoringAsciiCase(std::string_view text, size_t pos, std::string_view lowerWord) {
  if (text.size() - pos < lowerWord.size()) return false;
  for (size_t i = 0; i < lowerWord.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
  return true;
}

size_t skipAsciiSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && isAsciiSpace(text[pos])) ++pos;
  return pos;
}

// The value of a data-panel attribute that starts at `pos`: `data-panel = "value"` (or in single
// quotes; any case, blanks around "="), a value of at least one character and no quote.
std::optional<std::string_view> dataPanelValueAt(std::string_view text, size_t pos) {
  constexpr std::string_view kName = "data-panel";
  if (!matchesIgnoringAsciiCase(text, pos, kName)) return std::nullopt;
  pos = skipAsciiSpace(text, pos + kName.size());
  if (pos >= text.size() || text[pos] != '=') return std::nullopt;
  pos = skipAsciiSpace(text, pos + 1);
  if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) return std::nullopt;
  const char quote = text[pos];
  const size_t begin = pos + 1;
  // Stops at the first quote of either kind, so a value holding the other kind is refused:
  // `data-panel="it's"` gives none.
  const size_t end = text.find_first_of("'\"", begin);
  if (end == std::string_view::npos || end == begin || text[end] != quote) return std::nullopt;
  // The result is a view into `text`; extractDataPanelPayload copies it into a string before
  // returning it.
  return text.substr(begin, end - begin);
}

}  // namespace

bool isShareLink(std::string_view address) {
  for (std::string_view scheme : {"vmess://", "vless://", "trojan://", "ss://"}) {
    if (startsWith(address, scheme)) return true;
  }
  return false;
}

bool isWebAddress(std::string_view address) {
  const std::string head = quorvel::ToLowerAscii(std::string(address.substr(0, 8)));
  return startsWith(head, "http://") || startsWith(head, "https://");
}

// A known charset wins over the type, so JSON declared as Latin-1 is read as Latin-1. An unknown
// charset is treated like a missing one and falls through to the type and then to the bytes
// themselves.
std::string decodeBody(std::string_view body, std::string_view contentTypeHeader) {
  const ContentType type = readContentType(contentTypeHeader);
  // The text is the body itself unless it is read as Latin-1; it is copied once, trimmed.
  std::string_view text = body;
  // Declared outside the lambda because `text` may point into it until the final copy is made.
  std::string converted;
  const auto readAsLatin1 = [&] {
    converted = latin1ToUtf8(body);
    text = converted;
  };
  if (type.charset == "utf-8" || type.charset == "utf8") {
    requireUtf8(body);
  } else if (type.charset == "iso-8859-1" || type.charset == "latin1" || type.charset == "l1" ||
             type.charset == "iso_8859-1" || type.charset == "latin-1") {
    readAsLatin1();
  } else if (type.charset == "us-ascii" || type.charset == "ascii") {
    for (char c : body) {
      if (static_cast<unsigned char>(c) > 0x7F) throw FormatError("The body is not ASCII");
    }
  } else if (type.mime == "application/json") {
    requireUtf8(body);
  } else if (!isValidUtf8(body)) {
    // No usable charset: UTF-8 when the bytes are UTF-8 (the usual case), else Latin-1.
    readAsLatin1();
  }
  return std::string(trimmedUnicode(text));
}

// The UTF-8 test sorts out plain words that happen to be valid Base64: "test" decodes to the bytes
// B5 EB 2D, which are not UTF-8, so it counts as no payload.
std::optional<std::string> tryDecodeBase64Payload(std::string_view text) {
  std::optional<std::string> decoded = tryBase64DecodeSpaced(text);
  // Only white space decodes to nothing: that is no payload.
  if (decoded && (decoded->empty() || !isValidUtf8(*decoded))) decoded.reset();
  return decoded;
}

std::optional<std::string> extractDataPanelPayload(std::string_view text) {
  // Only a "d" or "D" can start the attribute name. A candidate that does not match is passed by
  // one character, so a malformed attribute does not hide a later well-formed one.
  for (size_t pos = text.find_first_of("dD"); pos != std::string_view::npos; pos = text.find_first_of("dD", pos + 1)) {
    if (auto value = dataPanelValueAt(text, pos)) return std::string(*value);
  }
  return std::nullopt;
}

namespace {

// What unwrapping reads out of a body; none when that is the body itself.
std::optional<std::string> unwrappedPayload(std::string_view body) {
  // The whole body is tried first. A page with markup fails here, as "<" is not a Base64
  // character, and goes on to the attribute.
  if (auto decoded = tryDecodeBase64Payload(body)) return decoded;
  if (auto panel = extractDataPanelPayload(body)) {
    // The attribute's value may itself be Base64; if it is not, it is used as it stands.
    if (auto decoded = tryDecodeBase64Payload(*panel)) return decoded;
    return panel;
  }
  return std::nullopt;
}

}  // namespace

std::string unwrapBody(const std::string& body) {
  std::optional<std::string> payload = unwrappedPayload(body);
  return payload ? std::move(*payload) : body;
}

std::string unwrapBody(std::string&& body) {
  std::optional<std::string> payload = unwrappedPayload(body);
  // The payload is a string of its own, so `body` is moved only when nothing was unwrapped, which
  // spares copying a large body.
  return payload ? std::move(*payload) : std::move(body);
}

std::optional<std::string> decodeBase64HeaderValue(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text;
  for (char c : trimUnicode(*value)) {
    if (c != '"') text += c;
  }
  if (text.empty()) return std::nullopt;
  if (startsWithIgnoreCase(text, "base64:") || startsWithIgnoreCase(text, "base64,")) {
    // Both prefixes are 7 characters long. "base64:SGVsbG8=" gives "Hello", while "base64:test"
    // gives "test", because a text that does not decode is kept without its prefix.
    text = trimUnicode(std::string_view(text).substr(7));
    if (text.empty()) return std::nullopt;
  }
  std::string result = trimUnicode(tryDecodeBase64Payload(text).value_or(text));
  if (result.empty()) return std::nullopt;
  return result;
}

// Traced for "upload=1024; download=512; total=0; expire=0": used is 1536, shown as "1.50 KB"; the
// total drops to none, shown as "Unlimited"; the expiry becomes the end of 9999, the status
// "UNLIMITED" and the days left 0.
std::optional<SubscriptionInfo> parseSubscriptionUserinfo(const std::optional<std::string>& header,
                                                          const DateTime& nowUtc) {
  if (!header) return std::nullopt;
  const std::string text = trimUnicode(*header);
  if (text.empty()) return std::nullopt;
  std::optional<int64_t> upload, download, total, expire;
  for (const std::string& rawPiece : split(text, ';')) {
    const std::string piece = trimUnicode(rawPiece);
    const size_t eq = piece.find('=');
    if (piece.empty() || eq == std::string::npos || eq == 0) continue;
    const std::string key = quorvel::ToLowerAscii(trimUnicode(piece.substr(0, eq)));
    const auto value = parseWholeNumber(piece.substr(eq + 1));
    // An unreadable number is skipped and leaves an earlier value of the same key in place;
    // otherwise the last one counts.
    if (!value) continue;
    if (key == "upload") upload = value;
    else if (key == "download") download = value;
    else if (key == "total") total = value;
    else if (key == "expire") expire = value;
  }
  if (!expire) return std::nullopt;
  const bool unlimited = *expire == 0;
  std::optional<DateTime> expiry =
      unlimited ? DateTime::utc(9999, 12, 31, 23, 59, 59) : DateTime::fromSecondsSinceEpochUtc(*expire);
  // An expiry outside the range of dates tells nothing.
  if (!expiry) return std::nullopt;
  const int64_t used = saturatingAdd(upload.value_or(0), download.value_or(0));
  // A total below 1 means no limit, so it is stored as none and not as a limit of zero bytes.
  if (total && *total < 1) total.reset();
  const bool active = unlimited || *expiry > nowUtc;
  // An expiry in the past gives 0 rather than a negative count. Unlimited also gives 0, so the
  // days alone do not tell whether a subscription is active.
  const int64_t days = unlimited ? 0 : std::max<int64_t>(0, wholeDaysBetween(nowUtc, *expiry));
  return SubscriptionInfo{
      .username = "",
      .shortUuid = "",
      .daysLeft = static_cast<int>(std::min<int64_t>(days, std::numeric_limits<int>::max())),
      .trafficUsed = formatBytes(used),
      .trafficLimit = total ? formatBytes(*total) : "Unlimited",
      .lifetimeTrafficUsed = formatBytes(used),
      .trafficUsedBytes = used,
      .trafficLimitBytes = total,
      .isActive = active,
      .userStatus = unlimited ? "UNLIMITED" : (active ? "ACTIVE" : "INACTIVE"),
      .expiresAt = *expiry,
  };
}

std::string formatBytes(int64_t bytes) {
  if (bytes < 1) return "0 B";
  static const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int divisions = 0;
  // The bound of 4 keeps the index inside kUnits, so larger values stay in TB. The unit is chosen
  // before rounding: 1048575 bytes are 1023.999 KB and print as "1024.00 KB".
  while (value >= 1024 && divisions < 4) {
    value /= 1024;
    ++divisions;
  }
  if (divisions == 0) return std::to_string(bytes) + " B";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[divisions]);
  return text;
}

std::optional<std::string> sanitizeHeaderValue(std::string_view value) {
  const std::string trimmed = trimUnicode(value);
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  for (char c : trimmed) {
    // Works byte by byte, so every byte of a non-ASCII character goes: "Büro" becomes "Bro". Line
    // breaks go too, which keeps a value within its own header line.
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

HeaderList buildSubscriptionHeaders(const DeviceHeaderSources& sources) {
  HeaderList headers;
  const auto add = [&](const char* name, const std::string& value) {
    if (auto clean = sanitizeHeaderValue(value)) headers.emplace_back(name, *clean);
  };
  add("User-Agent", "Quorvel Client/1.0");
  // The sources run in order and may throw. What was added before stays, and what follows is
  // skipped: if hwid throws, x-device-os is left out too. A source that is not set, or gives an
  // empty text, loses just its own header.
  try {
    if (sources.hwid) add("x-hwid", sources.hwid());
    add("x-device-os", "Windows");
    if (sources.osVersion) add("x-ver-os", sources.osVersion());
    if (sources.deviceModel) add("x-device-model", sources.deviceModel());
  } catch (const std::exception& e) {
    // Device headers that could not be made are left out; the download goes on.
    appLog(std::string("Device headers left out: ") + e.what());
  } catch (...) {
    appLog("Device headers left out: a source failed");
  }
  headers.emplace_back("Accept", "text/plain;q=1.0,text/html,application/json;q=0.9,*/*;q=0.8");
  return headers;
}

std::string failedStatusMessage(int statusCode) {
  return "Exception: Failed to load subscription: " + std::to_string(statusCode);
}

}  // namespace app::subscription_download
