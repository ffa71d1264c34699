// The C interface between the runner and app.dll: both sides can be rebuilt apart.
#pragma once

#ifdef _WIN32
#define QUORVEL_APP_EXPORT __declspec(dllexport)
#else
#define QUORVEL_APP_EXPORT
#endif

inline constexpr int kQuorvelAppAbiVersion = 1;

extern "C" {
// Version of this interface; the runner refuses an app.dll with another one.
QUORVEL_APP_EXPORT int quorvel_app_abi_version();
}
