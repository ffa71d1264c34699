// Percent encodings of share links: component and query encoding, strict and lenient decoding.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Keeps ASCII letters, digits and - _ . ! ~ * ' ( ); every other byte as %XX (upper case).
std::string encodeUriComponent(std::string_view text);
// key=value pairs joined by '&'; letters, digits and - . _ ~ kept, space as '+', others %XX.
std::string encodeQuery(const QueryPairs& pairs);

// Escapes read as UTF-8 bytes; '+' stays '+' unless plusAsSpace. Throws FormatError on a '%'
// without two hexadecimal digits or a result that is not valid UTF-8.
std::string percentDecode(std::string_view text, bool plusAsSpace = false);
// Every escape decoded and every other character (a '%' that begins no escape too) as written;
// the bytes may not form UTF-8.
std::string percentDecodeBytes(std::string_view text);
// Like percentDecode, but never fails: a '%' that begins no escape stays as it is, and so does
// an escape whose byte forms no UTF-8 character with its neighbours (a credential keeps its
// bytes). Malformed UTF-8 written unescaped becomes U+FFFD.
std::string percentDecodeLenient(std::string_view text, bool plusAsSpace);

}  // namespace app
