// JSON values as channel values, for arguments that are also compared as JSON text.
#pragma once

#include "lib/utils/json_fields.h"
#include "toolkit/channels/encodable_value.h"

namespace app {

// Objects become maps with text keys, arrays lists; integers keep their width (int32 when they
// fit), unsigned ones above the int64 range become doubles.
toolkit::EncodableValue encodableFromJson(const Json& value);

}  // namespace app
