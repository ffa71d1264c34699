// The Win32 clipboard, used on the calling (application) thread: the calls are quick and the
// clipboard belongs to a thread's window.
#include <windows.h>

#include <thread>

#include "base/win32/wide_text.h"
#include "platform/clipboard.h"
#include "platform/errors.h"

namespace platform {
namespace {

// Another program may hold the clipboard for a moment.
bool openClipboard(HWND owner) {
  // Blocks the calling thread for about 100 ms at worst: ten tries with 10 ms after each.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A message-only window to own what we put on the clipboard.
HWND ownerWindow() {
  // Registered and created once, on the first call; the window belongs to the thread that made
  // that call.
  static HWND window = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvelClipboardOwner";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  return window;
}

class Win32Clipboard : public Clipboard {
 public:
  toolkit::Future<std::optional<std::string>> getText() override {
    using Result = std::optional<std::string>;
    if (!openClipboard(ownerWindow()))
      return toolkit::Future<Result>::error(std::make_exception_ptr(SystemException("OpenClipboard", static_cast<long>(GetLastError()))));
    // Stays empty when the clipboard holds no text, which is a normal result and not an error; an
    // empty string is a value of its own.
    Result text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        // The block's size bounds the search for the terminator, so text without one is not read
        // past its end. The handle belongs to the clipboard: it is unlocked, not freed.
        size_t limit = GlobalSize(data) / sizeof(wchar_t);
        text = quorvel::Utf8FromWide(std::wstring(chars, wcsnlen(chars, limit)));
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return toolkit::Future<Result>::value(std::move(text));
  }

  toolkit::Future<void> setText(std::string text) override {
    std::wstring wide = quorvel::WideFromUtf8(text);
    // Filled before the clipboard is opened, which keeps the time it is held short. The extra
    // element is the terminator: "hi" needs three.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (!memory) return fail("GlobalAlloc");
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(wide.begin(), wide.end(), chars);
    chars[wide.size()] = L'\0';
    GlobalUnlock(memory);
    if (!openClipboard(ownerWindow())) {
      GlobalFree(memory);
      return fail("OpenClipboard");
    }
    // Makes the opening window the clipboard's owner; with a null owner SetClipboardData would
    // fail.
    EmptyClipboard();
    // On success the system owns the memory, so it is freed below only on failure.
    bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // Kept across CloseClipboard and GlobalFree, then put back because fail() reads GetLastError.
    DWORD error = GetLastError();
    CloseClipboard();
    if (!ok) {
      GlobalFree(memory);
      SetLastError(error);
      return fail("SetClipboardData");
    }
    return toolkit::Future<void>::value();
  }

 private:
  static toolkit::Future<void> fail(const char* call) {
    return toolkit::Future<void>::error(std::make_exception_ptr(SystemException(call, static_cast<long>(GetLastError()))));
  }
};

}  // namespace

std::shared_ptr<Clipboard> createClipboard() { return std::make_shared<Win32Clipboard>(); }

}  // namespace platform
