// A copy of an Xray document that can be logged: user ids and passwords left out.
#pragma once

#include "lib/utils/json_fields.h"

namespace app {

// Every credential value ("id", "password", "pass", "user", "uuid", "psk", "secret") inside
// the outbounds is replaced by "***".
Json redactCredentials(const Json& document);

}  // namespace app
