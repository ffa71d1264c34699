// Clipboard text: the Win32 clipboard on Windows, memory on the host.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/async/future.h"

namespace platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard (UTF-8); none when it holds no text.
  virtual toolkit::Future<std::optional<std::string>> getText() = 0;
  virtual toolkit::Future<void> setText(std::string text) = 0;
};

std::shared_ptr<Clipboard> createClipboard();

class InMemoryClipboard : public Clipboard {
 public:
  toolkit::Future<std::optional<std::string>> getText() override { return toolkit::Future<std::optional<std::string>>::value(text_); }
  toolkit::Future<void> setText(std::string text) override {
    text_ = std::move(text);
    return toolkit::Future<void>::value();
  }

 private:
  std::optional<std::string> text_;
};

}  // namespace platform
