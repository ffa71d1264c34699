#include <gtest/gtest.h>

#include "lib/utils/flat_json.h"
#include "lib/utils/format_error.h"
#include "lib/utils/json_fields.h"

namespace app {
namespace {

// What a reader answers for one key: the text, its compact form, or the fault it throws.
struct Answer {
  std::optional<std::string> text;
  std::optional<std::string> form;
  std::string fault;
  bool operator==(const Answer&) const = default;
};

Answer fullAnswer(const Json& json, const char* key) {
  Answer answer;
  if (const Json* value = presentField(json, key)) answer.form = value->is_string() ? value->get<std::string>() : dumpCompact(*value);
  try {
    answer.text = optionalString(json, key);
  } catch (const FormatError& e) {
    answer.fault = e.what();
  }
  return answer;
}

Answer flatAnswer(const FlatJsonObject& object, const char* key) {
  Answer answer;
  if (const FlatJsonValue* value = object.present(key)) answer.form = value->textForm();
  try {
    answer.text = object.optionalText(key);
  } catch (const FormatError& e) {
    answer.fault = e.what();
  }
  return answer;
}

// Every object the light reader takes, it reads as the full reader does; what it declines is
// left to the full reader. Each case says whether the light reader takes it.
TEST(FlatJson, ReadsWhatItTakesAsTheFullReaderDoes) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {R"({"ps":"a","port":"443","tls":"tls"})", true},
      {R"(  {"ps" : "a" ,"port":443}  )", true},
      {"{}", true},
      {"\t{\r\n}\n", true},
      {R"({"ps":"quote \" slash \/ back \\ tab \t nl \n bs \b ff \f cr \r"})", true},
      {R"({"ps":"\u00e9\u0416 \u20ac \ud83c\udde9\ud83c\uddea \u0000 end"})", true},
      {R"({"ps":"\\u0031 stays written"})", true},
      {R"({"port":-7,"id":0,"add":123456789012345678})", true},
      {R"({"ps":true,"add":false,"id":null,"net":"ws"})", true},
      {R"({"ps":"first","ps":"second","port":1,"port":"2"})", true},
      {R"({"ps":"kept","ps":null})", true},
      {"{\"ps\":\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xF0\x9F\x87\xB7\xF0\x9F\x87\xBA\"}", true},
      // Declined: the full reader decides (and throws where the text is not JSON).
      {R"({"ps":{"nested":1}})", false},
      {R"({"port":[443]})", false},
      {R"({"port":443.0})", false},
      {R"({"port":4e2})", false},
      {R"({"port":-0})", false},
      {R"({"port":1234567890123456789012})", false},
      {R"({"port":0443})", false},
      {R"({"p\u0073":"escaped key"})", false},
      {R"({"ps":"lone \ud83c"})", false},
      {R"({"ps":"lone \udde9"})", false},
      {R"({"ps":"bad \x"})", false},
      {R"({"ps":"short \u12"})", false},
      {"{\"ps\":\"raw\ttab\"}", false},
      {R"({"ps":"a",})", false},
      {R"({"ps":"a"} trailing)", false},
      {R"({"ps":"a")", false},
      {R"({"ps" "a"})", false},
      {R"({"ps":tru})", false},
      {R"({"ps":truex})", false},
      {R"(["ps"])", false},
      {"\xEF\xBB\xBF{\"ps\":\"bom\"}", false},
      {"", false},
  };
  const char* keys[] = {"ps", "port", "tls", "id", "add", "net", "missing"};
  for (const auto& c : cases) {
    const auto flat = FlatJsonObject::read(c.text);
    EXPECT_EQ(flat.has_value(), c.taken) << c.text;
    if (!flat) continue;
    const Json full = Json::parse(c.text);
    for (const char* key : keys) EXPECT_EQ(flatAnswer(*flat, key), fullAnswer(full, key)) << c.text << " / " << key;
  }
}

}  // namespace
}  // namespace app
