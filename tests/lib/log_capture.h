// Collects the lines written through appLog while it lives.
#pragma once

#include <string>
#include <vector>

#include "lib/utils/app_log.h"

namespace app::testing {

class LogCapture {
 public:
  LogCapture() {
    // The handler captures this, so the object must stay where it was made; that is why copying is
    // deleted below.
    previous_ = setAppLogHandler([this](const std::string& line) { lines.push_back(line); });
  }
  // Puts back the handler found at the start, so captures may nest as long as the inner one ends
  // first.
  ~LogCapture() { setAppLogHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> lines;

 private:
  LogHandler previous_;
};

}  // namespace app::testing
