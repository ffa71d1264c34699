#include "platform/process.h"

namespace platform {

std::string quoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');  // escaped backslashes, then an escaped quote
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // backslashes before the closing quote are doubled
  out += '"';
  return out;
}

std::string buildWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  // The program name is parsed by simpler rules: quotes only, no escapes.
  std::string line = program.find_first_of(" \t") == std::string::npos && !program.empty() ? program : "\"" + program + "\"";
  for (const auto& argument : arguments) line += " " + quoteWindowsArgument(argument);
  return line;
}

}  // namespace platform
