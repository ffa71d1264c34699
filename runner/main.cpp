// Quorvel.exe entry: loads app.dll and checks its interface version.
#include <windows.h>

#include "lib/app_api.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HMODULE app = LoadLibraryW(L"app.dll");
  if (app == nullptr) {
    MessageBoxW(nullptr, L"app.dll could not be loaded.", L"Quorvel", MB_ICONERROR | MB_OK);
    return 1;
  }
  using AbiVersionFn = int (*)();
  auto abi_version =
      reinterpret_cast<AbiVersionFn>(reinterpret_cast<void*>(GetProcAddress(app, "quorvel_app_abi_version")));
  const bool ok = abi_version != nullptr && abi_version() == kQuorvelAppAbiVersion;
  FreeLibrary(app);
  if (!ok) {
    MessageBoxW(nullptr, L"app.dll does not match this Quorvel.exe.", L"Quorvel", MB_ICONERROR | MB_OK);
    return 1;
  }
  return 0;
}
