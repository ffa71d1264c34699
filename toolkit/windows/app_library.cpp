/*
 * Loads the application library and binds its C entry points by name. The constructor checks in a
 * fixed order: load, interface version, then the remaining functions. A failure at any of these
 * steps goes through Fail, which leaves module_ null and a message in error_. Callers therefore
 * have to check loaded() before using the entry points, and ReportStartFailure can show the
 * message.
 */
#include "toolkit/windows/app_library.h"

#include <cstdio>

#include "base/win32/wide_text.h"

namespace toolkit::windows {
namespace {

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A failed call gives length 0, hence an empty folder.
  std::wstring folder(path, length);
  const size_t slash = folder.find_last_of(L"\\/");
  // Keeps the trailing separator so that a relative path can be appended directly.
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() > 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

std::string FileName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return quorvel::Utf8FromWide(name.c_str());
}

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

AppLibrary::AppLibrary(const std::wstring& path) {
  const std::wstring full = IsAbsolute(path) ? path : ExecutableFolder() + path;
  const std::string name = FileName(full);
  // No system error box when the file is missing or broken: the caller reports it.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // With this flag the library's own dependencies are searched for in its folder instead of the
  // executable's, which needs a full path.
  module_ = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Read before SetErrorMode, which could overwrite the thread's last error.
  const DWORD load_error = GetLastError();
  SetErrorMode(previous);
  if (module_ == nullptr) {
    const bool missing = load_error == ERROR_MOD_NOT_FOUND || load_error == ERROR_FILE_NOT_FOUND ||
                         load_error == ERROR_PATH_NOT_FOUND;
    Fail(missing ? name + " was not found next to the program; reinstall Quorvel."
                 : name + " could not be loaded (error " + std::to_string(load_error) + "); reinstall Quorvel.");
    return;
  }
  const auto version = Resolve<decltype(&quorvel_app_abi_version)>(module_, "quorvel_app_abi_version");
  if (version == nullptr) {
    Fail(name + " does not match this version of Quorvel (it is no Quorvel application library); reinstall Quorvel.");
    return;
  }
  // Checked before the other entry points are looked up, since their signatures can be relied on
  // only when the versions agree.
  if (const int found = version(); found != kQuorvelAppAbiVersion) {
    Fail(name + " does not match this version of Quorvel (interface " + std::to_string(found) + ", expected " +
         std::to_string(kQuorvelAppAbiVersion) + "); reinstall Quorvel.");
    return;
  }
  start_ = Resolve<decltype(start_)>(module_, "quorvel_app_start");
  deliver_ = Resolve<decltype(deliver_)>(module_, "quorvel_app_deliver");
  view_event_ = Resolve<decltype(view_event_)>(module_, "quorvel_app_view_event");
  lifecycle_ = Resolve<decltype(lifecycle_)>(module_, "quorvel_app_lifecycle");
  stop_ = Resolve<decltype(stop_)>(module_, "quorvel_app_stop");
  if (!start_ || !deliver_ || !view_event_ || !lifecycle_ || !stop_) Fail(name + " is incomplete; reinstall Quorvel.");
}

AppLibrary::~AppLibrary() {
  // A started library stays mapped until the process ends: threads it started for blocking work
  // may still be running its code.
  if (module_ != nullptr && !started_) FreeLibrary(module_);
}

// Unloads the library too; clearing module_ keeps the destructor from freeing it twice.
void AppLibrary::Fail(std::string error) {
  error_ = std::move(error);
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
}

void ReportStartFailure(const std::string& error) {
  std::fprintf(stderr, "Quorvel: %s\n", error.c_str());
  std::fflush(stderr);
  // With no buffer the call returns the size needed including the terminator: 0 when unset, 2 for
  // the value "1".
  if (GetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", nullptr, 0) > 0) return;
  MessageBoxW(nullptr, quorvel::Utf8ToWide(error).c_str(), L"Quorvel", MB_OK | MB_ICONERROR);
}

}  // namespace toolkit::windows
