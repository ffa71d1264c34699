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

// Shared between the test and the result object, which may answer from a worker thread. The
// recorded state lives as long as either of them, so an answer that comes late lands safely.
class AnswerBox {
 public:
  std::unique_ptr<toolkit::MethodResult> Result() {
    const std::shared_ptr<State> state = state_;
    return std::make_unique<toolkit::MethodResult>(std::make_unique<toolkit::MethodResultFunctions>(
        [state](const toolkit::EncodableValue& value) { state->Record(Answer::kSuccess, value, "", ""); },
        [state](const std::string& code, const std::string& message, const toolkit::EncodableValue&) {
          state->Record(Answer::kError, {}, code, message);
        },
        [state] { state->Record(Answer::kNotImplemented, {}, "", ""); }));
  }
  // Waits (generously: a loaded machine may start a worker thread late) for the first answer of a
  // call that answers on a worker.
  Answer Wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(120), [this] { return state_->answer.count > 0; });
    return state_->answer;
  }
  Answer Now() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->answer;
  }

 private:
  struct State {
    void Record(Answer::Kind kind, const toolkit::EncodableValue& value, const std::string& code,
                const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex);
      answer.kind = kind;
      answer.value = value;
      answer.code = code;
      answer.message = message;
      ++answer.count;
      changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    Answer answer;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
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
