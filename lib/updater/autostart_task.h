// The scheduled task that starts the application hidden at the user's log-on: its document and
// the arguments of the task tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr char kAutostartTaskName[] = "Quorvel Autostart";
inline constexpr char kAutostartArgument[] = "--autostart";

// "&", "<" and ">" as entities; quotes stay.
std::string escapeXmlText(std::string_view text);

// The task document (UTF-8 here, declared UTF-16): a log-on trigger and principal for `user`
// ("DOMAIN\name"), highest available rights, no time limit, one action starting `exe` with
// "--autostart" in `folder`.
std::string autostartTaskXml(std::string_view user, std::string_view exe, std::string_view folder);

// The bytes FF FE and the text's UTF-16 little-endian code units.
std::string utf16LeWithBom(std::string_view utf8);

std::vector<std::string> schtasksQueryArguments();
std::vector<std::string> schtasksCreateArguments(const std::string& taskFile);
std::vector<std::string> schtasksDeleteArguments();

}  // namespace app
