// The failure of a backend or sign-in operation: a short code, the HTTP status of a rejected
// answer and details (the decoded error answer, the answer's text or a fixed description of
// the failure underneath; null when there are none).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "lib/utils/json_fields.h"

namespace app {

class AuthException : public std::runtime_error {
 public:
  explicit AuthException(std::string code, Json details = nullptr, std::optional<int> status = std::nullopt);

  const std::string& code() const { return code_; }
  const Json& details() const { return details_; }
  std::optional<int> status() const { return status_; }
  // "AuthException(code: <code>, status: <status>, details: <details>)", none as null.
  std::string toString() const { return what(); }

 private:
  std::string code_;
  Json details_;
  std::optional<int> status_;
};

// Details as they are written in texts: a text as it is, null as "null", other values as JSON.
std::string detailsText(const Json& details);

}  // namespace app
