// The module (exe or DLL) this code is linked into: window classes are registered under it, so a
// class's procedure always lives in the module that registered it.
#pragma once

#include <windows.h>

namespace toolkit::windows {

HINSTANCE CurrentModule();

}  // namespace toolkit::windows
