#include "plugin/route_log.h"

namespace quorvel {
namespace {

class NativeRouteLog final : public RouteLog {
 public:
  void Write(Level, const std::string&) override {}
};

}  // namespace

RouteLog& PluginRouteLog() {
  static NativeRouteLog log;
  return log;
}

}  // namespace quorvel
