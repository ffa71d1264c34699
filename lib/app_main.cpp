// Entry points of app.dll, the application library the runner's engine loads.
#include "lib/app_api.h"

extern "C" QUORVEL_APP_EXPORT int quorvel_app_abi_version() { return kQuorvelAppAbiVersion; }
