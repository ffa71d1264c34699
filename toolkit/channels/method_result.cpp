/*
 * Delivers the answer of a method call to its receiver. Success, Error and NotImplemented each go
 * through Claim, which hands out the receiver to the first of them, and the destructor covers a
 * result that was dropped. MethodResultFunctions is a receiver built from optional callbacks.
 */
#include "toolkit/channels/method_result.h"

#include <utility>

#include "toolkit/channels/channel_log.h"

namespace toolkit {

MethodResultFunctions::MethodResultFunctions(SuccessFn on_success, ErrorFn on_error,
                                             NotImplementedFn on_not_implemented)
    : on_success_(std::move(on_success)),
      on_error_(std::move(on_error)),
      on_not_implemented_(std::move(on_not_implemented)) {}

void MethodResultFunctions::OnSuccess(const EncodableValue& result) {
  if (on_success_) on_success_(result);
}

void MethodResultFunctions::OnError(const std::string& code, const std::string& message,
                                    const EncodableValue& details) {
  if (on_error_) on_error_(code, message, details);
}

void MethodResultFunctions::OnNotImplemented() {
  if (on_not_implemented_) on_not_implemented_();
}

MethodResult::MethodResult(std::unique_ptr<MethodResultHandler> receiver, std::string method_name)
    : receiver_(std::move(receiver)), method_name_(std::move(method_name)) {}

MethodResult::~MethodResult() {
  // Setting the flag here keeps to the same rule as Claim; the null check covers a result built
  // without a receiver.
  if (!answered_.exchange(true) && receiver_) receiver_->OnNotImplemented();
}

void MethodResult::Success(const EncodableValue& result) {
  // The claimed receiver is a local, so it and whatever it holds are released as soon as the
  // answer is delivered.
  if (auto receiver = Claim("success")) receiver->OnSuccess(result);
}

void MethodResult::Error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
  if (auto receiver = Claim("error")) receiver->OnError(code, message, details);
}

void MethodResult::NotImplemented() {
  if (auto receiver = Claim("not-implemented")) receiver->OnNotImplemented();
}

std::unique_ptr<MethodResultHandler> MethodResult::Claim(const char* kind) {
  // When two threads answer at once, the atomic exchange returns false to one of them, and just
  // that one touches receiver_, which therefore needs no lock.
  if (answered_.exchange(true)) {
    ChannelLog("MethodResult of '" + method_name_ + "' already answered; " + kind +
               " answer ignored");
    return nullptr;
  }
  return std::move(receiver_);
}

}  // namespace toolkit
