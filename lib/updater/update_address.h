// Which addresses an update may be downloaded from, and where the files beside a manifest lie.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Downloads go over https only. Tests that serve updates from a local plain-HTTP server switch
// on `allowLoopbackHttp`, which admits "http://127.x.y.z[:port]/..." and nothing else.
struct UpdateAddressRules {
  bool allowLoopbackHttp = false;
};

bool isAllowedUpdateAddress(std::string_view url, const UpdateAddressRules& rules);

// "scheme://authority" with scheme and authority in lower case; none for an address that is not
// an absolute http or https address.
std::optional<std::string> addressOrigin(std::string_view url);

// The address of `fileName` (a single plain segment) in the same server folder as `baseUrl`:
// query and fragment of the base are dropped, the last path segment is replaced.
std::string addressBeside(std::string_view baseUrl, std::string_view fileName);

}  // namespace app
