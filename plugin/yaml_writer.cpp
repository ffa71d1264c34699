/*
 * Builds a YAML document line by line in one string. Entries go through Line, which indents by the
 * current depth and passes the key through YamlScalar. Text passes its value through YamlScalar
 * too, while numbers and booleans are written plain so that they keep their type. BeginMap and
 * EndMap move the depth, so the order of calls is the nesting.
 */
#include "plugin/yaml_writer.h"

#include <array>
#include <cstdio>

#include "base/ascii.h"

namespace quorvel {
namespace {

// Words that YAML 1.1 reads as booleans or null when they stand plain.
bool IsReservedWord(std::string_view text) {
  static constexpr std::array<std::string_view, 11> kWords = {"y",  "n",     "yes", "no",  "true", "false",
                                                              "on", "off",   "null", "nil", "none"};
  const std::string lower = ToLowerAscii(text);
  for (std::string_view word : kWords) {
    if (lower == word) return true;
  }
  return false;
}

// Digits with two or more dots between them ("198.18.0.1"): text in every YAML version.
bool IsDottedDigits(std::string_view text) {
  int dots = 0;
  bool digit_before = false;
  for (char c : text) {
    if (c == '.') {
      if (!digit_before) return false;
      ++dots;
      digit_before = false;
    } else if (IsAsciiDigit(c)) {
      digit_before = true;
    } else {
      return false;
    }
  }
  return dots >= 2 && digit_before;
}

// A word that starts with a letter, of letters, digits, '.', '_' and '-' only, and no boolean.
bool IsPlainWord(std::string_view text) {
  // The leading letter keeps out numbers, "~" and "-"; empty text fails too and ends up as ''.
  if (text.empty() || !IsAsciiLetter(text.front())) return false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return !IsReservedWord(text);
}

// Takes an unsigned byte because a signed char above 0x7F would be negative and count as a
// control, which would escape the bytes of UTF-8 text.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string SingleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // A quote inside is doubled: it's becomes 'it''s'. Backslashes need no escape in this style.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(byte)) {
          // Room for four characters such as \x1B and the closing null; control bytes never exceed
          // 0x7F, so two hex digits are enough.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string YamlScalar(std::string_view text) {
  if (IsPlainWord(text) || IsDottedDigits(text)) return std::string(text);
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return DoubleQuoted(text);
  }
  return SingleQuoted(text);
}

YamlWriter& YamlWriter::BeginMap(std::string_view key) {
  // The empty value makes Line stop after the colon. An empty text does not take this path, since
  // YamlScalar has already made it ''.
  Line(key, {});
  ++depth_;
  return *this;
}

YamlWriter& YamlWriter::EndMap() {
  // A surplus EndMap is ignored; a negative depth would turn into a huge blank count in Line.
  if (depth_ > 0) --depth_;
  return *this;
}

YamlWriter& YamlWriter::Text(std::string_view key, std::string_view value) {
  Line(key, YamlScalar(value));
  return *this;
}

YamlWriter& YamlWriter::Number(std::string_view key, int64_t value) {
  Line(key, std::to_string(value));
  return *this;
}

YamlWriter& YamlWriter::Boolean(std::string_view key, bool value) {
  Line(key, value ? "true" : "false");
  return *this;
}

YamlWriter& YamlWriter::BlankLine() {
  document_ += '\n';
  return *this;
}

void YamlWriter::Line(std::string_view key, std::string_view written_value) {
  document_.append(static_cast<size_t>(depth_) * 2, ' ');
  document_ += YamlScalar(key);
  document_ += ':';
  if (!written_value.empty()) {
    document_ += ' ';
    document_ += written_value;
  }
  document_ += '\n';
}

}  // namespace quorvel
