/*
 * Adapts the RouteLog interface to the process-wide logger, mapping each level to the matching
 * logger call.
 */
#include "plugin/logger.h"
#include "plugin/route_log.h"

namespace quorvel {
namespace {

class NativeRouteLog final : public RouteLog {
 public:
  void Write(Level level, const std::string& text) override {
    Logger& logger = Logger::Instance();
    switch (level) {
      case Level::kDebug: logger.Debug(text); break;
      case Level::kInfo: logger.Info(text); break;
      case Level::kWarn: logger.Warn(text); break;
      case Level::kError: logger.Error(text); break;
    }
  }
};

}  // namespace

RouteLog& PluginRouteLog() {
  // Static because routing environments keep a reference to it beyond this call.
  static NativeRouteLog log;
  return log;
}

}  // namespace quorvel
