/*
 * Each call makes a separate InsecureTestDataProtection, owned by its callers.
 */
#include "platform/data_protection.h"

namespace platform {

std::shared_ptr<DataProtection> createDataProtection() { return std::make_shared<InsecureTestDataProtection>(); }

}  // namespace platform
