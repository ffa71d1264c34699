// Printing of the application. print() hands a line to the innermost print zone, which may
// log it and then pass it on to the zone around it; with no zone the line goes to standard
// output. debugPrint() is the framework's own output, through a function the application may
// replace (to route it into its log).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

void print(std::string_view line);

// Gets every line printed while its zone is innermost, and the print of the zone around it.
using PrintHandler = std::function<void(std::string_view line, const std::function<void(std::string_view)>& parent)>;

// Makes `handler` the innermost print zone until it goes. Zones nest; any thread may print.
class PrintZone {
 public:
  explicit PrintZone(PrintHandler handler);
  ~PrintZone();
  PrintZone(const PrintZone&) = delete;
  PrintZone& operator=(const PrintZone&) = delete;

 private:
  int id_;
};

// A message (possibly none) and the width to wrap it at (none: no wrapping).
using DebugPrintCallback = std::function<void(const std::optional<std::string>& message, std::optional<int> wrapWidth)>;

// The debug-print function in place; assign to replace it (empty: the default one).
DebugPrintCallback& debugPrintCallback();
void debugPrint(const std::optional<std::string>& message, std::optional<int> wrapWidth = std::nullopt);
// The default: each line of the message through print(), wrapped at spaces to `wrapWidth`
// characters when one is given; no message prints nothing.
void debugPrintDefault(const std::optional<std::string>& message, std::optional<int> wrapWidth);

}  // namespace toolkit
