/*
 * Checks the PowerShell script that installs an update, mainly by comparing it with stored golden
 * texts. inputs supplies fixed values so that the script comes out the same each time, and fixture
 * loads the text to compare with. Further tests look at line endings and at quoting, first of
 * single strings and then of values placed in a whole script.
 */
#include "lib/updater/update_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

std::string fixture(const std::string& name) {
  const char* root = std::getenv("QUORVEL_SOURCE_DIR");
  if (root == nullptr) {
    ADD_FAILURE() << "QUORVEL_SOURCE_DIR is not set: it names the checkout whose tests/lib/fixtures hold the golden "
                     "texts (ctest sets it; run by hand, set it to the checkout's folder)";
    return {};
  }
  // Binary mode keeps Windows from turning CR LF into LF, which would hide a difference in line
  // endings.
  std::ifstream in(std::string(root) + "/tests/lib/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string here, which is why the golden tests first
  // assert that the text is not empty.
  text << in.rdbuf();
  return text.str();
}

// Digests of 64 equal digits ("aaa..." for the first file, "bbb..." for the second) keep the golden
// texts readable.
UpdateScriptInputs inputs(std::vector<std::string> files) {
  UpdateScriptInputs in;
  in.appFolder = "C:\\Program Files\\Quorvel";
  in.appPid = 4242;
  // The marker and staging paths contain an apostrophe, so the golden texts cover quoting as well.
  in.markerPath = "C:\\ProgramData\\Quor'vel\\Quorvel-delta-failed-1.2.0";
  // The letter is 'a' plus the index, which stays a hexadecimal digit for up to six files.
  for (size_t i = 0; i < files.size(); ++i) in.files.push_back({files[i], std::string(64, static_cast<char>('a' + i))});
  in.stagingFolder = "C:\\ProgramData\\Quor'vel\\Quorvel-update-1.2.0-files";
  in.version = "1.2.0";
  in.installerId = "{6A1F3C1E-2B0D-4C41-9E37-0B5D6C7A8F90}";
  return in;
}

TEST(UpdateScript, GoldenTextWithoutFiles) {
  const std::string expected = fixture("update_script_no_files.ps1");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(buildUpdateScript(inputs({})), expected);
}

TEST(UpdateScript, GoldenTextWithTwoFiles) {
  const std::string expected = fixture("update_script_two_files.ps1");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(buildUpdateScript(inputs({"Quorvel.exe", "data\\app.so"})), expected);
}

TEST(UpdateScript, LinesEndWithLineFeedOnly) {
  const std::string script = buildUpdateScript(inputs({"a"}));
  // A single CR anywhere fails the test, and the check below requires the last line to be ended
  // too.
  EXPECT_EQ(script.find('\r'), std::string::npos);
  EXPECT_EQ(script.back(), '\n');
}

TEST(UpdateScript, QuotesEverySingleQuoteOfPowerShell) {
  // PowerShell also accepts the curly single quotes as string delimiters, so each of them is
  // doubled like the plain one. Two plain quotes become four, and the outer pair makes six. Dollar
  // signs, backticks and double quotes stay as they are, since a single-quoted string does not
  // expand them. Some literals are split before b or d because the \x escape would take that
  // letter as another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"plain", "'plain'"},
      {"C:\\Users\\o'brien", "'C:\\Users\\o''brien'"},
      {"''", "''''''"},
      {"a\xE2\x80\x98" "b", "'a\xE2\x80\x98\xE2\x80\x98" "b'"},
      {"a\xE2\x80\x99" "b", "'a\xE2\x80\x99\xE2\x80\x99" "b'"},
      {"a\xE2\x80\x9A" "b", "'a\xE2\x80\x9A\xE2\x80\x9A" "b'"},
      {"a\xE2\x80\x9B" "b", "'a\xE2\x80\x9B\xE2\x80\x9B" "b'"},
      {"\xE2\x80\x9C" "dq", "'\xE2\x80\x9C" "dq'"},
      {"$env:x `n \"q\"", "'$env:x `n \"q\"'"},
      {"\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C", "'\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C'"},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(quotePowerShell(text), quoted) << text;
  }
}

TEST(UpdateScript, QuotesTheValuesItIsGiven) {
  // Quotes are placed in the file names and the folder, so a value inserted without quoting would
  // break one of the lines searched for.
  auto in = inputs({"o'neil\\x.dll", "r\xE2\x80\x99s.dll"});
  in.appFolder = "D:\\Quorvel\xE2\x80\x98s";
  const std::string script = buildUpdateScript(in);
  EXPECT_NE(script.find("$files = @('o''neil\\x.dll', 'r\xE2\x80\x99\xE2\x80\x99s.dll')\n"), std::string::npos);
  EXPECT_NE(script.find("$dst = 'D:\\Quorvel\xE2\x80\x98\xE2\x80\x98s'\n"), std::string::npos);
  EXPECT_NE(script.find("$src = 'C:\\ProgramData\\Quor''vel\\Quorvel-update-1.2.0-files'\n"), std::string::npos);
  // The digests stand in the same order as the files, so equal positions in $files and $hashes
  // belong together.
  EXPECT_NE(script.find("$hashes = @('" + std::string(64, 'a') + "', '" + std::string(64, 'b') + "')\n"), std::string::npos);
  // The process id is written as a bare number, without quotes.
  EXPECT_NE(script.find("$appPid = 4242\n"), std::string::npos);
}

}  // namespace
}  // namespace app
