/*
 * Finds the module from the address of a function compiled into it, leaving its reference count
 * unchanged.
 */
#include "toolkit/windows/current_module.h"

namespace toolkit::windows {

HINSTANCE CurrentModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CurrentModule), &module);
  return module;
}

}  // namespace toolkit::windows
