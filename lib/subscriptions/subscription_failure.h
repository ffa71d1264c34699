// Why adding or updating a subscription gave no servers, in a form the screens turn into their
// own text; the failure's technical description goes to the log only.
#pragma once

#include <exception>
#include <stdexcept>

namespace app {

enum class SubscriptionFailureKind {
  none,
  emptyAddress,
  noServersInText,     // pasted text (links or anything else) that holds no usable server
  noServersAtAddress,  // a download that answered, but with no usable server
  noServersKept,       // a refresh that found none: the subscription keeps the servers it had
  httpStatus,          // an answer with another status than 200
  network,
  timeout,
  unreadable,  // an answer that does not decode, or is too long
  storage,
  unknown,
};

struct SubscriptionFailure {
  SubscriptionFailureKind kind = SubscriptionFailureKind::none;
  int httpStatus = 0;  // with httpStatus only

  bool failed() const { return kind != SubscriptionFailureKind::none; }
  bool operator==(const SubscriptionFailure&) const = default;
};

// Content that gave no server: nothing is stored and nothing replaced.
class NoServersFound : public std::runtime_error {
 public:
  NoServersFound() : std::runtime_error("No servers found") {}
};

// `noServers` is the kind a NoServersFound stands for where it was raised.
SubscriptionFailure classifySubscriptionFailure(std::exception_ptr failure, SubscriptionFailureKind noServers);

}  // namespace app
