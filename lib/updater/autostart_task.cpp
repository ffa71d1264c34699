/*
 * Builds the texts needed to register, look up and remove a Windows scheduled task; it runs
 * nothing itself. The XML document is made as UTF-8, then converted to UTF-16 bytes for the file
 * whose path goes to the create arguments. The three argument lists share one task name, so they
 * act on the same task.
 */
#include "lib/updater/autostart_task.h"

#include "base/unicode_text.h"

namespace app {

// Works in one pass, so the "&" of an inserted entity is not escaped again: "R&D" becomes
// "R&amp;D". Quotes may stay because the values are placed in element text, not in attributes.
std::string escapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string autostartTaskXml(std::string_view user, std::string_view exe, std::string_view folder) {
  const std::string u = escapeXmlText(user);
  std::string xml;
  xml += "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
  xml += "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n";
  xml += "  <Triggers>\n";
  xml += "    <LogonTrigger>\n";
  xml += "      <Enabled>true</Enabled>\n";
  // The trigger names the user whose log-on counts; the principal below names the one the program
  // runs as. Both have to be the same user.
  xml += "      <UserId>" + u + "</UserId>\n";
  xml += "    </LogonTrigger>\n";
  xml += "  </Triggers>\n";
  xml += "  <Principals>\n";
  xml += "    <Principal id=\"Author\">\n";
  xml += "      <UserId>" + u + "</UserId>\n";
  // Uses the session of the logged-on user, so no password has to be stored.
  xml += "      <LogonType>InteractiveToken</LogonType>\n";
  xml += "      <RunLevel>HighestAvailable</RunLevel>\n";
  xml += "    </Principal>\n";
  xml += "  </Principals>\n";
  xml += "  <Settings>\n";
  xml += "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n";
  // Task Scheduler's default is true for this and the next setting, which would keep the program
  // from starting, or stop it, on battery power.
  xml += "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n";
  xml += "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n";
  // Zero means no limit; the default would end the program after three days.
  xml += "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\n";
  xml += "  </Settings>\n";
  // Has to match the `id` of the principal above.
  xml += "  <Actions Context=\"Author\">\n";
  xml += "    <Exec>\n";
  xml += "      <Command>" + escapeXmlText(exe) + "</Command>\n";
  xml += std::string("      <Arguments>") + kAutostartArgument + "</Arguments>\n";
  xml += "      <WorkingDirectory>" + escapeXmlText(folder) + "</WorkingDirectory>\n";
  xml += "    </Exec>\n";
  xml += "  </Actions>\n";
  xml += "</Task>\n";
  return xml;
}

std::string utf16LeWithBom(std::string_view utf8) {
  const std::u16string units = quorvel::Utf8ToUtf16(utf8);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + units.size() * 2);
  for (const char16_t unit : units) {
    // Low byte first: U+00E9 becomes E9 00. A character above U+FFFF is two units and so takes
    // four bytes.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::vector<std::string> schtasksQueryArguments() { return {"/Query", "/TN", kAutostartTaskName}; }

std::vector<std::string> schtasksCreateArguments(const std::string& taskFile) {
  // "/F" replaces an existing task without asking, so creating also serves as updating.
  return {"/Create", "/TN", kAutostartTaskName, "/XML", taskFile, "/F"};
}

// "/F" leaves out the confirmation question, which would wait for input.
std::vector<std::string> schtasksDeleteArguments() { return {"/Delete", "/TN", kAutostartTaskName, "/F"}; }

}  // namespace app
