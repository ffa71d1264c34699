// The synchronous entry to the application log for code that does not wait for the write
// (parsers, stores). LogService installs itself as the handler when it is made; until then,
// and when no handler is installed, lines are dropped.
#pragma once

#include <functional>
#include <string>

namespace app {

using LogHandler = std::function<void(const std::string& message)>;

void appLog(const std::string& message);
// Returns the handler it replaces.
LogHandler setAppLogHandler(LogHandler handler);

}  // namespace app
