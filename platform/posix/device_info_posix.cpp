#include "platform/device_info.h"

namespace platform {

// The host build is for tests and development: a fixed machine.
std::shared_ptr<DeviceInfo> createDeviceInfo() { return std::make_shared<FixedDeviceInfo>(FixedDeviceInfo::sample()); }

}  // namespace platform
