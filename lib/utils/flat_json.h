// A light reader for a JSON object whose values are all texts, integers, booleans or null (the
// object inside a VMess link). It reads views over the text and decodes a text only when it is
// asked for. Anything else (a nested value, a fraction or exponent, an escaped key, any fault)
// it declines, and the caller hands the text to the full JSON reader, which decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct FlatJsonValue {
  enum class Kind { kNull, kText, kInteger, kBoolean };
  Kind kind = Kind::kNull;
  // A text as written between its quotes (escapes not yet decoded), or an integer's digits.
  std::string_view written;
  bool hasEscapes = false;
  bool boolean = false;

  // The decoded text of a kText value.
  std::string text() const;
  // What the full reader's compact dump writes for the value: a text as it is, others as JSON.
  std::string textForm() const;
};

class FlatJsonObject {
 public:
  // None when the text (valid UTF-8) is not such an object.
  static std::optional<FlatJsonObject> read(std::string_view text);

  // The value of `key` (its last one when the key repeats); none when missing or null.
  const FlatJsonValue* present(std::string_view key) const;
  // The text of `key`, none when missing or null; throws FormatError when it is of another kind.
  std::optional<std::string> optionalText(std::string_view key) const;

 private:
  std::vector<std::pair<std::string_view, FlatJsonValue>> fields_;
};

}  // namespace app
