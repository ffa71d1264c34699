#pragma once

#include <functional>
#include <string>

namespace toolkit {

// Where the channel library reports misuse (a second answer, a failing handler). Default: stderr.
using ChannelLogHook = std::function<void(const std::string& line)>;

// Replaces the hook; an empty hook restores the default. Safe from any thread.
void SetChannelLogHook(ChannelLogHook hook);
void ChannelLog(const std::string& line);

}  // namespace toolkit
