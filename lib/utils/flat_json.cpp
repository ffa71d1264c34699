/*
 * Reads a JSON object whose values are texts, integers, booleans or null, in one pass; nested
 * values, fractions and keys with escapes give no result. Values keep views into the text passed
 * to FlatJsonObject::read, so that text must outlive the object. Reader checks escapes while it
 * looks for the closing quote, and FlatJsonValue::text relies on this when it decodes them later,
 * on demand. Lookups then search the fields by key.
 */
#include "lib/utils/flat_json.h"

#include <array>

#include "base/unicode_text.h"
#include "lib/utils/format_error.h"

namespace app {
namespace {

// Longer integers may leave the 64-bit range, where the full reader turns them into fractions.
constexpr size_t kMaxIntegerDigits = 18;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at `pos`, or -1.
int hexUnitAt(std::string_view text, size_t pos) {
  if (text.size() < pos + 4) return -1;
  int unit = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Bytes a string holds as written: neither a quote, a backslash nor a control character.
constexpr std::array<bool, 256> kStandsForItself = [] {
  std::array<bool, 256> table{};
  // Bytes from 0x80 up are included, so UTF-8 sequences pass through without being checked here.
  for (int c = 0x20; c < 256; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size() && isJsonSpace(text_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // After the opening quote: the text up to the closing quote, escapes checked.
  bool readString(std::string_view& written, bool& hasEscapes) {
    const size_t start = pos_;
    hasEscapes = false;
    while (pos_ < text_.size()) {
      // Runs of characters that stand for themselves, one lookup each.
      while (pos_ < text_.size() && kStandsForItself[static_cast<unsigned char>(text_[pos_])]) ++pos_;
      // The text ended before a closing quote, which fails below.
      if (pos_ >= text_.size()) break;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        written = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      hasEscapes = true;
      if (pos_ + 1 >= text_.size()) return false;
      const char kind = text_[pos_ + 1];
      if (kind != 'u') {
        if (std::string_view("\"\\/bfnrt").find(kind) == std::string_view::npos) return false;
        // Steps over the escaped character together with the backslash, so that an escaped quote
        // does not end the string.
        pos_ += 2;
        continue;
      }
      const int unit = hexUnitAt(text_, pos_ + 2);
      // A low surrogate is valid only right after a high one, where it is consumed below; met here
      // it stands alone and fails.
      if (unit < 0 || isLowSurrogate(unit)) return false;
      pos_ += 6;
      if (isHighSurrogate(unit)) {
        if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return false;
        // Bad digits fail here too, since the -1 of hexUnitAt is outside the low range.
        if (!isLowSurrogate(hexUnitAt(text_, pos_ + 2))) return false;
        pos_ += 6;
      }
    }
    return false;
  }

  bool readLiteral(std::string_view word) {
    // Near the end substr gives a shorter piece, which compares unequal. What follows the word is
    // left to the caller: "truex" fails there for want of a ',' or '}'.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // An integer as JSON writes it, without fraction or exponent.
  bool readInteger(std::string_view& written) {
    const size_t start = pos_;
    take('-');
    const size_t digitsStart = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const size_t digits = pos_ - digitsStart;
    if (digits == 0 || digits > kMaxIntegerDigits) return false;
    // JSON allows no leading zeros: "0" passes, "07" fails.
    if (digits > 1 && text_[digitsStart] == '0') return false;
    if (digitsStart > start && digits == 1 && text_[digitsStart] == '0') return false;  // "-0" reads as 0
    const char next = peek();
    // Refuses the whole number instead of taking the 12 of "12.5".
    if (next == '.' || next == 'e' || next == 'E') return false;
    written = text_.substr(start, pos_ - start);
    return true;
  }

  // The first character settles the kind. Whatever starts none of the others, '{' and '['
  // included, goes to readInteger, which finds no digit and fails.
  bool readValue(FlatJsonValue& value) {
    switch (peek()) {
      case '"':
        ++pos_;
        value.kind = FlatJsonValue::Kind::kText;
        return readString(value.written, value.hasEscapes);
      case 't':
        value.kind = FlatJsonValue::Kind::kBoolean;
        value.boolean = true;
        return readLiteral("true");
      case 'f':
        value.kind = FlatJsonValue::Kind::kBoolean;
        return readLiteral("false");
      case 'n':
        value.kind = FlatJsonValue::Kind::kNull;
        return readLiteral("null");
      default:
        value.kind = FlatJsonValue::Kind::kInteger;
        return readInteger(value.written);
    }
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string FlatJsonValue::text() const {
  if (!hasEscapes) return std::string(written);
  std::string out;
  // Enough for the result, as an escape is longer than the UTF-8 it stands for: six characters
  // give at most three bytes, a surrogate pair of twelve gives four.
  out.reserve(written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\') {
      out += written[i];
      continue;
    }
    // Needs no bounds test, because readString accepts no text that ends in a lone backslash.
    const char kind = written[++i];
    switch (kind) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t codePoint = static_cast<char32_t>(hexUnitAt(written, i + 1));
        // Moves from the 'u' to the last digit; the loop's own step then leaves the escape.
        i += 4;
        if (isHighSurrogate(static_cast<int>(codePoint))) {
          // The second escape's digits start after its backslash and 'u'. For D83D and DE00 the
          // sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          const int low = hexUnitAt(written, i + 3);
          codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
          i += 6;
        }
        quorvel::AppendUtf8(out, codePoint);
        break;
      }
      default: out += kind;  // '"', '\\' or '/'
    }
  }
  return out;
}

std::string FlatJsonValue::textForm() const {
  switch (kind) {
    case Kind::kText: return text();
    case Kind::kInteger: return std::string(written);
    case Kind::kBoolean: return boolean ? "true" : "false";
    case Kind::kNull: break;
  }
  return "null";
}

std::optional<FlatJsonObject> FlatJsonObject::read(std::string_view text) {
  Reader reader(text);
  FlatJsonObject object;
  object.fields_.reserve(24);
  reader.skipSpace();
  if (!reader.take('{')) return std::nullopt;
  reader.skipSpace();
  if (!reader.take('}')) {
    while (true) {
      std::string_view key;
      bool keyHasEscapes = false;
      // Keys with escapes are refused because present compares keys as they are written. A comma
      // before '}' fails here as well, since a quote must follow it.
      if (!reader.take('"') || !reader.readString(key, keyHasEscapes) || keyHasEscapes) return std::nullopt;
      reader.skipSpace();
      if (!reader.take(':')) return std::nullopt;
      reader.skipSpace();
      FlatJsonValue value;
      if (!reader.readValue(value)) return std::nullopt;
      object.fields_.emplace_back(key, value);
      reader.skipSpace();
      if (reader.take('}')) break;
      if (!reader.take(',')) return std::nullopt;
      reader.skipSpace();
    }
  }
  reader.skipSpace();
  // Only white space may follow the closing brace.
  if (!reader.atEnd()) return std::nullopt;
  return object;
}

const FlatJsonValue* FlatJsonObject::present(std::string_view key) const {
  // Searched from the back, so the last of several equal keys wins; if that one is null, the key
  // counts as absent even when an earlier one had a value.
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
    if (it->first == key) return it->second.kind == FlatJsonValue::Kind::kNull ? nullptr : &it->second;
  }
  return nullptr;
}

std::optional<std::string> FlatJsonObject::optionalText(std::string_view key) const {
  const FlatJsonValue* value = present(key);
  if (value == nullptr) return std::nullopt;
  // A missing key and a null both gave none above; only a value of another kind throws.
  if (value->kind != FlatJsonValue::Kind::kText) throw FormatError("\"" + std::string(key) + "\" is not a text");
  return value->text();
}

}  // namespace app
