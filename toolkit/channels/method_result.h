#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/channels/encodable_value.h"

namespace toolkit {

// Receives the one answer of a method call.
class MethodResultHandler {
 public:
  virtual ~MethodResultHandler() = default;
  virtual void OnSuccess(const EncodableValue& result) = 0;
  virtual void OnError(const std::string& code, const std::string& message,
                       const EncodableValue& details) = 0;
  virtual void OnNotImplemented() = 0;
};

// A MethodResultHandler made of callbacks; an empty callback ignores its answer.
class MethodResultFunctions : public MethodResultHandler {
 public:
  using SuccessFn = std::function<void(const EncodableValue& result)>;
  using ErrorFn = std::function<void(const std::string& code, const std::string& message,
                                     const EncodableValue& details)>;
  using NotImplementedFn = std::function<void()>;

  MethodResultFunctions(SuccessFn on_success, ErrorFn on_error,
                        NotImplementedFn on_not_implemented);

  void OnSuccess(const EncodableValue& result) override;
  void OnError(const std::string& code, const std::string& message,
               const EncodableValue& details) override;
  void OnNotImplemented() override;

 private:
  SuccessFn on_success_;
  ErrorFn on_error_;
  NotImplementedFn on_not_implemented_;
};

// The pending answer of one call. Answered exactly once, from any thread: a later answer is
// refused and logged; a result destroyed unanswered answers NotImplemented by itself.
class MethodResult {
 public:
  explicit MethodResult(std::unique_ptr<MethodResultHandler> receiver,
                        std::string method_name = {});
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const EncodableValue& result = EncodableValue());
  void Error(const std::string& code, const std::string& message = "",
             const EncodableValue& details = EncodableValue());
  void NotImplemented();

  bool answered() const { return answered_.load(); }

 private:
  // Takes the receiver for the first answer; null (and a log line) for every later one.
  std::unique_ptr<MethodResultHandler> Claim(const char* kind);

  std::atomic<bool> answered_{false};
  std::unique_ptr<MethodResultHandler> receiver_;
  const std::string method_name_;
};

}  // namespace toolkit
