// Where the routing and network code writes its log lines. The plugin points it at the native
// logger; tests record the lines.
#pragma once

#include <string>

namespace quorvel {

class RouteLog {
 public:
  enum class Level { kDebug, kInfo, kWarn, kError };

  virtual ~RouteLog() = default;
  virtual void Write(Level level, const std::string& text) = 0;

  void Debug(const std::string& text) { Write(Level::kDebug, text); }
  void Info(const std::string& text) { Write(Level::kInfo, text); }
  void Warn(const std::string& text) { Write(Level::kWarn, text); }
  void Error(const std::string& text) { Write(Level::kError, text); }
};

// The process-wide log of the plugin (the native log file).
RouteLog& PluginRouteLog();

}  // namespace quorvel
