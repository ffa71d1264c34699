// A stand-in for the Xray core, sing-box and hev-socks5-tunnel in tests. It takes the real
// command lines, reads the configuration file they name, reports what it saw, prints, and then
// behaves as the test says in QUORVEL_STANDIN_<PROGRAM> (for the core's test command
// QUORVEL_STANDIN_XRAY_TEST): a comma-separated list of steps run in order:
//   print=N    write N bytes to standard output      delay=MS   sleep
//   exit=N     end with code N                        hang       wait until killed
//   close      end with 0 on WM_CLOSE to its window or WM_QUIT to its thread
//   console    end with 0 on CTRL+C or CTRL+BREAK     (close and console may be combined)
// QUORVEL_STANDIN_REPORT names a folder for "<program>[-test].txt": command line, folder, config;
// a stand-in that waits for close or console requests also writes "<program>.ready" there once it
// takes them.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

HANDLE g_quit = nullptr;

std::string Env(const std::string& name) {
  char buffer[4096];
  const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string ProgramName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path);
  name = name.substr(name.find_last_of("\\/") + 1);
  if (name.size() > 4) name.resize(name.size() - 4);
  return name;
}

std::string Upper(std::string text) {
  for (char& c : text) c = c == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits the command line the way the children's own runtimes do, simplified: blanks separate,
// double quotes group.
std::vector<std::string> Arguments(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// The configuration file each program is given.
std::string ConfigPath(const std::string& program, const std::vector<std::string>& args) {
  if (program == "xray" && args.size() == 4 && args[2] == "-config") return args[3];
  if (program == "sing-box" && args.size() == 4 && args[1] == "run" && args[2] == "-c") return args[3];
  if (program == "hev-socks5-tunnel" && args.size() == 2) return args[1];
  return {};
}

bool g_ends_on_console_event = false;

// A console of its own may come and go with the system's console host: only CTRL+C and
// CTRL+BREAK end the program, and only when the test asked for that.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && g_ends_on_console_event) {
    SetEvent(g_quit);
  }
  return TRUE;
}

// Output goes only to a pipe (the core's); the tunnels' consoles are left alone.
void Print(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!out || GetFileType(out) != FILE_TYPE_PIPE) return;
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

void WriteWhole(const std::string& path, const std::string& content);

void SayReady(const std::string& report_dir, const std::string& program) {
  if (!report_dir.empty()) WriteWhole(report_dir + "\\" + program + ".ready", "ready\n");
}

void WaitForRequest(bool close, bool console, const std::string& report_dir,
                    const std::string& program) {
  if (console) {
    SetConsoleCtrlHandler(nullptr, FALSE);  // a new process group starts with CTRL+C ignored
    g_ends_on_console_event = true;
  }
  if (!close) {
    SayReady(report_dir, program);
    WaitForSingleObject(g_quit, INFINITE);
    return;
  }
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "QuorvelStandinWindow";
  RegisterClassA(&window_class);
  CreateWindowA(window_class.lpszClassName, "standin", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                nullptr, window_class.hInstance, nullptr);
  SayReady(report_dir, program);
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &g_quit, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      DispatchMessageA(&message);
    }
  }
}

// Writes the file beside its place and moves it there, so that a test reading it meanwhile
// sees it whole or not at all. The move waits while a reader has the old file open.
void WriteWhole(const std::string& path, const std::string& content) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << content;
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    Sleep(10);
  }
}

}  // namespace

int main() {
  g_quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  const std::string program = ProgramName();
  const std::string line = GetCommandLineA();
  const std::vector<std::string> args = Arguments(line);
  const bool test_run = program == "xray" && args.size() > 1 && args[1] == "test";
  const std::string config_path = ConfigPath(program, args);

  std::string config;
  bool config_read = false;
  if (!config_path.empty()) {
    std::ifstream in(config_path, std::ios::binary);
    if (in) {
      std::ostringstream content;
      content << in.rdbuf();
      config = content.str();
      config_read = true;
    }
  }

  const std::string report_dir = Env("QUORVEL_STANDIN_REPORT");
  if (!report_dir.empty()) {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::ostringstream report;
    report << "pid: " << GetCurrentProcessId() << "\n"
           << "command: " << line << "\n"
           << "folder: " << folder << "\n"
           << "config: " << (config_read ? config : std::string("<unreadable>"));
    WriteWhole(report_dir + "\\" + program + (test_run ? "-test" : "") + ".txt", report.str());
  }

  Print(program + " stand-in: config " + (config_read ? "read" : "missing") + " (" +
        std::to_string(config.size()) + " bytes)\r\n");
  if (!config_read) return 23;

  std::string steps = Env("QUORVEL_STANDIN_" + Upper(program) + (test_run ? "_TEST" : ""));
  if (steps.empty()) steps = test_run ? "exit=0" : program == "xray" ? "hang" : "close,console";

  bool wait_close = false, wait_console = false;
  std::stringstream list(steps);
  std::string step;
  while (std::getline(list, step, ',')) {
    const size_t eq = step.find('=');
    const std::string key = step.substr(0, eq);
    const long value = eq == std::string::npos ? 0 : std::atol(step.c_str() + eq + 1);
    if (key == "print") {
      std::string chunk(static_cast<size_t>(value), 'x');
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
      Print(chunk);
    } else if (key == "delay") {
      Sleep(static_cast<DWORD>(value));
    } else if (key == "exit") {
      return static_cast<int>(value);
    } else if (key == "hang") {
      Sleep(INFINITE);
    } else if (key == "close") {
      wait_close = true;
    } else if (key == "console") {
      wait_console = true;
    }
  }
  if (wait_close || wait_console) WaitForRequest(wait_close, wait_console, report_dir, program);
  return 0;
}
