// The hev-socks5-tunnel documents read back with libyaml, the reader that program uses.
#include <yaml.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugin/hev_config.h"
#include "plugin/yaml_writer.h"

namespace quorvel {
namespace {

// A value as the parser hands it over, with quotes and escapes already resolved; plain records
// that it stood unquoted in the document.
struct Scalar {
  std::string text;
  bool plain = false;
};

// Every scalar value of a document of nested mappings, by its dotted key path; false when the
// document does not parse.
bool ReadYaml(const std::string& document, std::map<std::string, Scalar>* values) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  // The parser reads from this memory without copying it, so the document must stay alive until
  // yaml_parser_delete.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(document.data()),
                               document.size());
  std::vector<std::string> path;
  // One flag for each open mapping, telling whether its next scalar is a key. For misc: {value:
  // x}, the path grows to misc and value, x is stored as misc.value, and value is popped again.
  std::vector<bool> expecting_key;
  bool ok = true;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      ok = false;
      // A failed parse leaves no event to delete, so leaving here skips only that call; the parser
      // is still released below.
      break;
    }
    switch (event.type) {
      case YAML_MAPPING_START_EVENT:
        expecting_key.push_back(true);
        break;
      case YAML_MAPPING_END_EVENT:
        expecting_key.pop_back();
        // A nested mapping was the value of the last key, which is now finished. The outermost
        // mapping has no key, so the path is already empty there.
        if (!path.empty()) path.pop_back();
        if (!expecting_key.empty()) expecting_key.back() = true;
        break;
      case YAML_SCALAR_EVENT: {
        // The text is copied by its length because yaml_event_delete frees the event's buffer.
        const std::string text(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
        // A scalar outside any mapping has no key to be stored under. This break leaves only the
        // switch, so the event is still deleted.
        if (expecting_key.empty()) break;
        if (expecting_key.back()) {
          path.push_back(text);
          expecting_key.back() = false;
          break;
        }
        std::string key;
        for (const std::string& part : path) key += (key.empty() ? "" : ".") + part;
        (*values)[key] = {text, event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE};
        path.pop_back();
        expecting_key.back() = true;
        break;
      }
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return ok;
}

// Each text meets a rule of YAML that would change it if written bare: a # after a space starts a
// comment, and outer spaces are dropped.
const std::vector<std::string> kAwkwardTexts = {
    "C:\\Users\\Ann #1\\quorvel.log",
    "C:\\Users\\Ann\\ #tag\\quorvel.log",
    "C:\\Users\\O'Brien\\quorvel.log",
    "C:\\Users\\\"x\"\\quorvel.log",
    "- C:\\list.log",
    "C:\\a: b\\quorvel.log",
    "&anchor *alias !tag %directive @at `tick` |pipe >fold {brace} [bracket] ,comma ?q",
    " leading and trailing ",
    "tab\there",
    "line\nbreak\r\n",
    "\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0",
    "",
    "true",
    "~",
    "1500",
};

TEST(YamlReader, EveryTextReadsBackUnchanged) {
  for (const std::string& text : kAwkwardTexts) {
    YamlWriter yaml;
    yaml.BeginMap("misc").Text("value", text).EndMap();
    std::map<std::string, Scalar> values;
    ASSERT_TRUE(ReadYaml(yaml.document(), &values)) << yaml.document();
    EXPECT_EQ(values["misc.value"].text, text) << yaml.document();
  }
}

TEST(YamlReader, HevDocumentKeepsALogPathWithACommentSign) {
  // Unquoted, this path would end before the # and read back as C:\Users\Ann.
  const std::string path = "C:\\Users\\Ann #1\\AppData\\quorvel.log";
  std::map<std::string, Scalar> values;
  ASSERT_TRUE(ReadYaml(BuildHevConfig(path, 1400), &values));
  EXPECT_EQ(values["misc.log-file"].text, path);
  const std::map<std::string, std::string> expected = {
      {"misc.log-level", "warn"}, {"tunnel.name", "zelt"},        {"tunnel.multi-queue", "false"},
      {"tunnel.mtu", "1400"},     {"tunnel.ipv4", "198.18.0.1"},  {"tunnel.ipv6", "fc00::1"},
      {"socks5.port", "10808"},   {"socks5.address", "127.0.0.1"}, {"socks5.udp", "udp"}};
  for (const auto& [key, text] : expected) EXPECT_EQ(values[key].text, text) << key;
  // The size must be 10: the nine expected entries plus misc.log-file. Any further key in the
  // document fails here.
  EXPECT_EQ(values.size(), expected.size() + 1);
}

}  // namespace
}  // namespace quorvel
