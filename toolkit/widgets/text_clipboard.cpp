/*
 * Keeps one process-wide clipboard pointer, which it does not own, and falls back to an in-memory
 * clipboard when that is null.
 */
#include "toolkit/widgets/text_clipboard.h"

namespace toolkit {

namespace {
TextClipboard* g_clipboard = nullptr;
}  // namespace

TextClipboard& TextClipboard::current() {
  static MemoryTextClipboard memory;
  return g_clipboard ? *g_clipboard : memory;
}

void TextClipboard::setCurrent(TextClipboard* clipboard) { g_clipboard = clipboard; }

}  // namespace toolkit
