// Writes the arguments it was given, one UTF-8 line each, to the file named by
// QUORVEL_STANDIN_REPORT (appending "-" and its own name), prints QUORVEL_STANDIN_OUTPUT and ends
// with the code in QUORVEL_STANDIN_EXIT (0 when unset). The report appears whole or not at all.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/durable_file.h"
#include "base/win32/wide_text.h"

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
  return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring OwnName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  return name.substr(0, name.find(L'.'));
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring report = Env(L"QUORVEL_STANDIN_REPORT");
  if (!report.empty() && argv != nullptr) {
    std::string lines;
    for (int i = 1; i < count; ++i) lines += quorvel::Utf8FromWide(argv[i]) + "\n";
    // Written aside and moved into place, so that a reader never sees half a report.
    const std::wstring file = report + L"-" + OwnName() + L".txt";
    const std::wstring part = file + L".part";
    if (!quorvel::WriteFileFlushed(part, lines, 0644)) quorvel::MoveFileOver(part, file);
  }
  const std::string output = quorvel::Utf8FromWide(Env(L"QUORVEL_STANDIN_OUTPUT"));
  std::fwrite(output.data(), 1, output.size(), stdout);
  const std::wstring code = Env(L"QUORVEL_STANDIN_EXIT");
  return code.empty() ? 0 : _wtoi(code.c_str());
}
