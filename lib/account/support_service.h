// The support chat with the service's staff, authorised with the user's backend token.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/account/support_message.h"
#include "lib/utils/json_fields.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"

namespace app {

// Carries a failed support call to the caller in parts. The text of what() is composed once, in
// the constructor, from the same code, details and status.
class SupportServiceException : public std::runtime_error {
 public:
  SupportServiceException(std::string code, Json details = nullptr, std::optional<int> status = std::nullopt);
  const std::string& code() const { return code_; }
  const Json& details() const { return details_; }
  // None when the error was raised without an HTTP status, as for "invalidResponse" after a
  // successful exchange.
  std::optional<int> status() const { return status_; }

 private:
  std::string code_;
  Json details_;
  std::optional<int> status_;
};

class SupportService {
 public:
  static constexpr toolkit::Duration kRequestLimit = std::chrono::seconds(20);

  // Takes ownership of the client and closes it in dispose().
  SupportService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl);

  toolkit::Future<void> ensureThread(std::string token);
  // List elements that are not objects are skipped, but one object with a bad id fails the whole
  // call.
  toolkit::Future<std::vector<SupportMessage>> getMessages(std::string token, int64_t afterId = 0);
  // Returns the message as the backend's answer gives it, not one built from the text passed in.
  toolkit::Future<SupportMessage> sendMessage(std::string token, std::string text);
  void dispose();

 private:
  toolkit::Future<Json> exchange(std::string method, std::string path, std::string token, std::optional<Json> body);

  std::shared_ptr<platform::HttpClient> client_;
  bool ownsClient_ = true;
  std::string baseUrl_;
};

}  // namespace app
