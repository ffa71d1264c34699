// Answers recorded from the plugin's channel handler, and a plugin whose sequences are stand-ins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/xray_client_plugin.h"
#include "toolkit/channels/method_call.h"
#include "toolkit/channels/method_result.h"

namespace quorvel::testing {

struct Answer {
  enum Kind { kNone, kSuccess, kError, kNotImplemented } kind = kNone;
  toolkit::EncodableValue value;
  std::string code;
  std::string message;
  int count = 0;
};

// Shared between the test and the result object, which may answer from a worker thread.
class AnswerBox {
 public:
  std::unique_ptr<toolkit::MethodResult> Result() {
    return std::make_unique<toolkit::MethodResult>(std::make_unique<toolkit::MethodResultFunctions>(
        [this](const toolkit::EncodableValue& value) { Record(Answer::kSuccess, value, "", ""); },
        [this](const std::string& code, const std::string& message, const toolkit::EncodableValue&) {
          Record(Answer::kError, {}, code, message);
        },
        [this] { Record(Answer::kNotImplemented, {}, "", ""); }));
  }
  // Waits (generously) for the first answer of a call that answers on a worker.
  Answer Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return answer_.count > 0; });
    return answer_;
  }
  Answer Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
  }

 private:
  void Record(Answer::Kind kind, const toolkit::EncodableValue& value, const std::string& code,
              const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_.kind = kind;
    answer_.value = value;
    answer_.code = code;
    answer_.message = message;
    ++answer_.count;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
};

// The channel-facing operations replaced by scripted ones.
class ScriptedPlugin : public XrayClientPlugin {
 public:
  std::function<void(const std::string&, const std::string&, const std::string&)> start = [](auto&&...) {};
  std::function<void()> stop = [] {};
  std::function<bool(const std::string&)> test = [](const std::string&) { return true; };
  std::function<std::string()> active_network = [] { return std::string("7|192.168.1.5|16885952"); };
  std::vector<std::string> bypass_texts;

  // Workers may still call the stand-ins: wait for them before these members go.
  ~ScriptedPlugin() override { WaitForWorkers(); }
  void StartXray(const std::string& config, const std::string& remark, const std::string& client) override {
    start(config, remark, client);
  }
  void StopXray() override { stop(); }
  bool TestConfig(const std::string& config) override { return test(config); }
  std::string GetActiveNetwork() override { return active_network(); }
  void AddBypassRoutes(const std::vector<std::string>& ips) override { bypass_texts = ips; }
};

inline Answer Call(XrayClientPlugin& plugin, const std::string& method,
                   toolkit::EncodableValue arguments = toolkit::EncodableValue()) {
  AnswerBox box;
  plugin.HandleMethodCall(toolkit::MethodCall(method, std::make_unique<toolkit::EncodableValue>(std::move(arguments))),
                          box.Result());
  return box.Wait();
}

inline toolkit::EncodableValue Map(std::vector<std::pair<std::string, toolkit::EncodableValue>> items) {
  toolkit::EncodableMap map;
  for (auto& [key, value] : items) map.insert_or_assign(toolkit::EncodableValue(key), std::move(value));
  return map;
}

inline const toolkit::EncodableValue* Field(const toolkit::EncodableValue& map, const std::string& key) {
  const auto* items = std::get_if<toolkit::EncodableMap>(&map);
  if (items == nullptr) return nullptr;
  const auto it = items->find(toolkit::EncodableValue(key));
  return it == items->end() ? nullptr : &it->second;
}

}  // namespace quorvel::testing
