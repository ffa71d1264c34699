// Compact JSON text written as it goes, byte for byte what dumpCompact writes for the same values
// (no blanks, texts as UTF-8 with only quotes, backslashes and control characters escaped).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

class JsonWriter {
 public:
  JsonWriter() = default;
  // Room for a text of about that many bytes, taken once.
  explicit JsonWriter(size_t expectedSize) { out_.reserve(expectedSize); }

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The next member's key; its value follows.
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(int number);
  JsonWriter& value(bool flag);
  JsonWriter& null();
  // null when there is none.
  JsonWriter& value(const std::optional<std::string>& text);
  JsonWriter& value(const std::optional<int>& number);
  JsonWriter& value(const std::optional<bool>& flag);

  // A member with a text, a number or a flag.
  template <class Value>
  JsonWriter& member(std::string_view name, const Value& v) {
    return key(name).value(v);
  }

  std::string take() { return std::move(out_); }

 private:
  void separate();
  void appendText(std::string_view text);
  std::string out_;
  bool needsComma_ = false;
};

}  // namespace app
