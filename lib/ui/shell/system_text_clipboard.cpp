/*
 * Fits clipboard futures to the text fields' synchronous calls: a result counts only if it is
 * ready when the call returns.
 */
#include "lib/ui/shell/system_text_clipboard.h"

#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"

namespace app {

std::string SystemTextClipboard::read() const {
  if (!clipboard_) return {};
  const toolkit::Future<std::optional<std::string>> text = clipboard_->getText();
  if (!text.isCompleted()) {
    // Waiting here would hold up the caller, so a late answer is dropped and the field sees empty
    // text.
    toolkit::unawaited(text);
    return {};
  }
  if (text.hasError()) {
    appLog("Clipboard read failed: " + describeError(text.errorPtr()));
    return {};
  }
  return text.get().value_or(std::string());
}

void SystemTextClipboard::write(const std::string& text) {
  if (!clipboard_) return;
  const toolkit::Future<void> written = clipboard_->setText(text);
  if (written.hasError()) {
    appLog("Clipboard write failed: " + describeError(written.errorPtr()));
  } else if (!written.isCompleted()) {
    toolkit::unawaited(written);
  }
}

}  // namespace app
