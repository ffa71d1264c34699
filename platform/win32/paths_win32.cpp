/*
 * Answers where the program's file and the system's standard folders are by asking Windows on each
 * call; nothing is cached. Failed system calls become a SystemException carrying the Windows error
 * code or HRESULT. Callers get the class only as a Paths, through createSystemPaths.
 */
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/errors.h"
#include "platform/paths.h"

namespace platform {
namespace {

// KF_FLAG_CREATE makes the folder if it is missing. The shell allocates the string, and it must be
// freed on failure as well as on success.
std::filesystem::path knownFolder(REFKNOWNFOLDERID id, const char* what) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  if (FAILED(hr)) {
    CoTaskMemFree(path);
    throw SystemException(std::string("SHGetKnownFolderPath ") + what, static_cast<long>(hr));
  }
  std::filesystem::path result(path);
  CoTaskMemFree(path);
  return result;
}

class Win32Paths : public Paths {
 public:
  std::filesystem::path executablePath() const override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) throw SystemException("GetModuleFileNameW", static_cast<long>(GetLastError()));
      // A full buffer means the path was cut short. A 300-character path fills the first 260, so
      // the buffer doubles to 520 and the next call returns 300.
      if (n < buffer.size()) {
        buffer.resize(n);
        return buffer;
      }
      buffer.resize(buffer.size() * 2);
    }
  }
  std::filesystem::path tempDir() const override {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0) throw SystemException("GetTempPathW", static_cast<long>(GetLastError()));
    // Trailing separators are dropped, but three characters are kept: "C:\Temp\" becomes
    // "C:\Temp", while "C:\" stays a root.
    std::wstring path(buffer, n);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
  }
  std::filesystem::path localAppDataDir() const override { return knownFolder(FOLDERID_LocalAppData, "LocalAppData"); }
  std::filesystem::path roamingAppDataDir() const override { return knownFolder(FOLDERID_RoamingAppData, "RoamingAppData"); }
  std::filesystem::path machineDataDir() const override { return knownFolder(FOLDERID_ProgramData, "ProgramData"); }
  std::filesystem::path systemDir() const override {
    wchar_t buffer[MAX_PATH];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // A value of MAX_PATH or more is the size needed, not a length written, so the buffer must not
    // be read then.
    if (n == 0 || n >= MAX_PATH) throw SystemException("GetSystemDirectoryW", static_cast<long>(GetLastError()));
    return std::wstring(buffer, n);
  }
};

}  // namespace

std::unique_ptr<Paths> createSystemPaths() { return std::make_unique<Win32Paths>(); }

}  // namespace platform
