// The text fields' clipboard (the toolkit's TextClipboard port) over the platform clipboard
// service, whose system backend answers at once on the application's thread.
#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "toolkit/widgets/text_clipboard.h"

namespace app {

class SystemTextClipboard : public toolkit::TextClipboard {
 public:
  explicit SystemTextClipboard(std::shared_ptr<platform::Clipboard> clipboard) : clipboard_(std::move(clipboard)) {}

  // The clipboard's text; empty when it holds none, cannot be read or has not answered yet.
  std::string read() const override;
  // A failed write leaves the clipboard as it was.
  void write(const std::string& text) override;

 private:
  std::shared_ptr<platform::Clipboard> clipboard_;
};

}  // namespace app
