/*
 * Builds JSON text by appending straight to one string, without a tree of values. A single flag,
 * needsComma_, carries the state between calls: separate() writes the comma owed before an
 * element, and each call leaves the flag right for the next. Nesting is not tracked, so the caller
 * must pair begin with end and follow each key with one value. Texts take the cheapest of three
 * paths: copied whole, escaped here, or handed to the JSON library when their UTF-8 is malformed.
 */
#include "lib/utils/json_writer.h"

#include <array>

#include "lib/utils/json_fields.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

void appendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain bytes before the special one in a single append. For a"b the quote at
    // index 1 copies a, run becomes 2, and the append after the loop adds b.
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// Printable ASCII but the quote and the backslash: most texts of a document are only that.
constexpr std::array<bool, 256> kWrittenAsItStands = [] {
  std::array<bool, 256> table{};
  // Bytes from 0x80 up stay false, so a text with non-ASCII characters goes on to the UTF-8 check
  // in appendText.
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

bool needsNoEscape(std::string_view text) {
  for (const char c : text) {
    if (!kWrittenAsItStands[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

}  // namespace

void JsonWriter::separate() {
  if (needsComma_) out_ += ',';
  needsComma_ = true;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_ += '{';
  // Undoes what separate() has just set, or the first element would follow a comma.
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  // Set here because an empty object leaves the flag false, and a following sibling still needs
  // its comma.
  needsComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_ += '[';
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  needsComma_ = true;
  return *this;
}

void JsonWriter::appendText(std::string_view text) {
  if (needsNoEscape(text)) {
    out_ += '"';
    out_ += text;
    out_ += '"';
  } else if (isValidUtf8(text)) {
    appendEscaped(out_, text);
  } else {
    // Malformed UTF-8 is rare: the library's own replacement keeps the text as dumpCompact writes it.
    out_ += dumpCompact(Json(std::string(text)));
  }
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendText(name);
  out_ += ':';
  // The value's own separate() must add no comma after the colon; it then sets the flag for the
  // next member.
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  appendText(text);
  return *this;
}

JsonWriter& JsonWriter::value(int number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(const std::optional<std::string>& text) { return text ? value(std::string_view(*text)) : null(); }
JsonWriter& JsonWriter::value(const std::optional<int>& number) { return number ? value(*number) : null(); }
JsonWriter& JsonWriter::value(const std::optional<bool>& flag) { return flag ? value(*flag) : null(); }

}  // namespace app
