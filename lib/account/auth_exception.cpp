/*
 * Composes the whole message once, at construction, so what() and toString() return the same
 * stored text.
 */
#include "lib/account/auth_exception.h"

namespace app {
namespace {

std::string describe(const std::string& code, const Json& details, std::optional<int> status) {
  return "AuthException(code: " + code + ", status: " + (status ? std::to_string(*status) : "null") +
         ", details: " + detailsText(details) + ")";
}

}  // namespace

std::string detailsText(const Json& details) {
  if (details.is_string()) return details.get<std::string>();
  return dumpCompact(details);
}

// The base class is initialised first, so describe() reads the arguments before they are moved
// into the members.
AuthException::AuthException(std::string code, Json details, std::optional<int> status)
    : std::runtime_error(describe(code, details, status)),
      code_(std::move(code)),
      details_(std::move(details)),
      status_(status) {}

}  // namespace app
