/*
 * Sends log lines to a replaceable hook, or to stderr when none is set, with a mutex guarding the
 * hook.
 */
#include "toolkit/channels/channel_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace toolkit {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

ChannelLogHook& Hook() {
  static ChannelLogHook hook;
  return hook;
}

}  // namespace

void SetChannelLogHook(ChannelLogHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

void ChannelLog(const std::string& line) {
  ChannelLogHook hook;
  {
    std::lock_guard lock(HookMutex());
    // Copied so that it runs unlocked and may itself log or replace the hook.
    hook = Hook();
  }
  if (hook) {
    hook(line);
  } else {
    std::fprintf(stderr, "[channels] %s\n", line.c_str());
  }
}

}  // namespace toolkit
