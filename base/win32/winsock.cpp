/*
 * Runs WSAStartup under a once flag, so concurrent first callers wait until it and any failure
 * callback return.
 */
#include "base/winsock.h"

#include <winsock2.h>

#include <mutex>

namespace quorvel {

void EnsureWinsock(const std::function<void(int error)>& on_failure) {
  static std::once_flag once;
  std::call_once(once, [&] {
    WSADATA data{};
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0 && on_failure) on_failure(result);
  });
}

}  // namespace quorvel
