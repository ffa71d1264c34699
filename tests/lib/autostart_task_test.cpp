/*
 * Checks the texts from which the Windows autostart task is made: the task's XML, its UTF-16 byte
 * form and the argument lists for schtasks. Everything is compared as strings, so no task is
 * created or queried.
 */
#include "lib/updater/autostart_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(AutostartTask, GoldenDocument) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <Triggers>\n"
      "    <LogonTrigger>\n"
      "      <Enabled>true</Enabled>\n"
      "      <UserId>R&amp;D\\o\"brien</UserId>\n"
      "    </LogonTrigger>\n"
      "  </Triggers>\n"
      "  <Principals>\n"
      "    <Principal id=\"Author\">\n"
      "      <UserId>R&amp;D\\o\"brien</UserId>\n"
      "      <LogonType>InteractiveToken</LogonType>\n"
      "      <RunLevel>HighestAvailable</RunLevel>\n"
      "    </Principal>\n"
      "  </Principals>\n"
      "  <Settings>\n"
      "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n"
      "  </Settings>\n"
      "  <Actions Context=\"Author\">\n"
      "    <Exec>\n"
      "      <Command>C:\\A&amp;B &lt;x&gt;\\Quorvel.exe</Command>\n"
      "      <Arguments>--autostart</Arguments>\n"
      "      <WorkingDirectory>C:\\A&amp;B &lt;x&gt;</WorkingDirectory>\n"
      "    </Exec>\n"
      "  </Actions>\n"
      "</Task>\n";
  // The inputs carry characters that are special in XML. In element text `&`, `<` and `>` must be
  // escaped, while the quote may stand as it is.
  EXPECT_EQ(autostartTaskXml("R&D\\o\"brien", "C:\\A&B <x>\\Quorvel.exe", "C:\\A&B <x>"), expected);
}

TEST(AutostartTask, StoredAsUtf16LittleEndianWithByteOrderMark) {
  const std::string bytes = utf16LeWithBom("<a>\xD0\x96\xF0\x9F\x98\x80\n");
  // The length is given because the text contains zero bytes. Two bytes of mark are followed by
  // U+0416 as 16 04 among the ASCII characters, and U+1F600 becomes the surrogates D83D DE00, low
  // byte first: 2 + 6 + 2 + 4 + 2 = 16.
  const std::string expected("\xFF\xFE<\0a\0>\0\x16\x04\x3D\xD8\x00\xDE\n\0", 16);
  EXPECT_EQ(bytes, expected);
  const std::string document = utf16LeWithBom(autostartTaskXml("D\\u", "C:\\Q.exe", "C:\\"));
  EXPECT_EQ(document.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));
  EXPECT_EQ(document.substr(document.size() - 4), std::string(">\0\n\0", 4));
}

// The three commands must name the same task, or a query or delete would miss the one created.
// `/F` keeps create and delete from asking for confirmation.
TEST(AutostartTask, SchtasksArguments) {
  EXPECT_EQ(schtasksQueryArguments(), (std::vector<std::string>{"/Query", "/TN", "Quorvel Autostart"}));
  EXPECT_EQ(schtasksCreateArguments("C:\\T\\quorvel_task1\\task.xml"),
            (std::vector<std::string>{"/Create", "/TN", "Quorvel Autostart", "/XML", "C:\\T\\quorvel_task1\\task.xml", "/F"}));
  EXPECT_EQ(schtasksDeleteArguments(), (std::vector<std::string>{"/Delete", "/TN", "Quorvel Autostart", "/F"}));
}

}  // namespace
}  // namespace app
