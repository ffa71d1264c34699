// desktop_holder: keeps a hidden window on the desktop until its standard input ends; writes
// "ready" to its standard output once the window (and so the desktop process) is there.
//
// Wine ends the desktop process (explorer.exe /desktop) a moment after the last program using the
// desktop has gone, and starts it again from the next program that makes a window. Started from a
// test, it inherits that test's output and keeps it open for as long as any other test uses the
// desktop, so ctest waits on a test that has finished. While this program holds the desktop, the
// desktop process is started once, from here, and stays.
#include <windows.h>

namespace {

DWORD WINAPI EndWithInput(void*) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD read = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE && ReadFile(input, buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
  }
  ExitProcess(0);
}

}  // namespace

int main() {
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) return 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  HANDLE watcher = CreateThread(nullptr, 0, EndWithInput, nullptr, 0, nullptr);
  if (watcher == nullptr) return 1;
  CloseHandle(watcher);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
