// Parsing of raw response header lines, shared by the transports.
#pragma once

#include <string_view>

#include "platform/http_types.h"

namespace platform {

// Feeds one header line (CR LF allowed at its end). A status line ("HTTP/1.1 200 OK") starts a
// new response: status set, headers cleared. Other lines add a header with a lower-case name.
void parseHeaderLine(std::string_view line, HttpResponse& response);

}  // namespace platform
