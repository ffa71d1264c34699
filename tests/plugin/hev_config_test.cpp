/*
 * Pins the generated YAML byte for byte: first the whole tunnel configuration, then the scalar
 * quoting and the nesting of the writer on their own.
 */
#include "plugin/hev_config.h"

#include <gtest/gtest.h>

#include "plugin/yaml_writer.h"

namespace quorvel {
namespace {

// The MTU is the one part that varies; the log path is fixed, so the caller must build with the
// same one.
std::string Expected(const std::string& mtu) {
  return "misc:\n"
         "  log-file: 'C:\\Quorvel\\quorvel.log'\n"
         "  log-level: warn\n"
         "tunnel:\n"
         "  name: zelt\n"
         "  multi-queue: false\n"
         "  mtu: " + mtu + "\n"
         "  ipv4: 198.18.0.1\n"
         "  ipv6: 'fc00::1'\n"
         "\n"
         "socks5:\n"
         "  port: 10808\n"
         "  address: 127.0.0.1\n"
         "  udp: udp\n";
}

TEST(HevConfig, FourteenLinesWithTheMtu) {
  // Zero and negative MTUs fall back to 1500, while 1400 is written as given.
  for (const auto& [mtu, written] :
       std::vector<std::pair<int, std::string>>{{0, "1500"}, {-5, "1500"}, {1400, "1400"}}) {
    EXPECT_EQ(BuildHevConfig("C:\\Quorvel\\quorvel.log", mtu), Expected(written)) << mtu;
  }
}

TEST(HevConfig, LogPathIsQuotedByTheWriter) {
  const std::string path = "C:\\\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 #1\\Ann's\\quorvel.log";
  // Inside single quotes, backslashes and bytes outside ASCII stay as they are, and a quote is
  // doubled.
  const std::string line = "  log-file: 'C:\\\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 #1\\Ann''s\\quorvel.log'\n";
  EXPECT_NE(BuildHevConfig(path, 1500).find(line), std::string::npos);
}

TEST(YamlScalar, PlainOnlyWhereYamlReadsTheSameText) {
  // Three forms: plain, single quotes where a reader could take the text for a number, boolean,
  // null or syntax, and double quotes with escapes once it holds a line break, tab or NUL. The
  // last entry passes its length 5, since a plain C string would end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zelt", "zelt"},
      {"log-level", "log-level"},
      {"127.0.0.1", "127.0.0.1"},
      {"fc00::1", "'fc00::1'"},
      {"", "''"},
      {"true", "'true'"},
      {"Off", "'Off'"},
      {"null", "'null'"},
      {"1500", "'1500'"},
      {"1e3", "'1e3'"},
      {"1.5", "'1.5'"},
      {"0x1F", "'0x1F'"},
      {".inf", "'.inf'"},
      {"-x", "'-x'"},
      {"a #b", "'a #b'"},
      {"it's", "'it''s'"},
      {"C:\\a\\b", "'C:\\a\\b'"},
      {"line\nbreak", "\"line\\nbreak\""},
      {"tab\tand \"quote\" \\", "\"tab\\tand \\\"quote\\\" \\\\\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(YamlScalar(text), written) << text;
}

TEST(YamlWriter, NestsMappingsByTwoBlanks) {
  YamlWriter yaml;
  // The key on is quoted because YAML 1.1 reads it as a boolean, while Boolean writes its true
  // bare. EndMap adds no text and just ends the indentation.
  yaml.BeginMap("a").BeginMap("b").Number("k", -3).Boolean("on", true).EndMap().Text("t", "x y").EndMap();
  yaml.BlankLine().Text("top", "v");
  EXPECT_EQ(yaml.document(), "a:\n  b:\n    k: -3\n    'on': true\n  t: 'x y'\n\ntop: v\n");
}

}  // namespace
}  // namespace quorvel
