// Quorvel.exe entry: single instance, clean-up hooks, COM, main window and message loop.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "runner/runner_policy.h"
#include "runner/win32/main_window.h"
#include "runner/win32/runner_utils.h"

namespace {

// A second start brings the running copy to the front and ends.
void RaiseRunningInstance() {
  HWND existing = FindWindowW(quorvel::kMainWindowClassName, nullptr);
  if (existing == nullptr) return;
  ShowWindow(existing, IsIconic(existing) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(existing);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, quorvel::kSingleInstanceMutexName);
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseRunningInstance();
    CloseHandle(mutex);
    return 0;
  }

  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) quorvel::CreateAndAttachConsole();
  quorvel::InstallExitCleanup();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  toolkit::windows::EngineProject project;
  project.data_folder = L"data";
  project.entrypoint_arguments = quorvel::GetCommandLineArguments();
  const bool start_hidden = quorvel::HasAutostartArgument(project.entrypoint_arguments);

  auto window = std::make_unique<quorvel::MainWindow>(project);
  window->set_start_hidden(start_hidden);
  window->SetQuitOnClose(true);
  if (!window->Create(quorvel::kWindowTitle, {quorvel::kWindowOriginX, quorvel::kWindowOriginY},
                      {quorvel::kWindowWidth, quorvel::kWindowHeight})) {
    window.reset();
    return 1;
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  const int exit_code = window->exit_code();
  window.reset();
  // The at-exit clean-up runs here, and the process then ends without unwinding the threads the
  // drawing stack leaves behind: under Wine their teardown at times corrupts its heap and turns
  // a clean exit into a crash.
  quorvel::KillStaleChildProcesses();
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  return exit_code;
}
