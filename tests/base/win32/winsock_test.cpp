/*
 * Calls EnsureWinsock twice, expects no failure reported, then makes a TCP socket as proof that
 * Winsock runs, closing it if valid.
 */
#include "base/winsock.h"

#include <winsock2.h>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Winsock, StartsOnceSoThatSocketsCanBeMade) {
  int failures = 0;
  EnsureWinsock([&](int) { ++failures; });
  EnsureWinsock([&](int) { ++failures; });
  EXPECT_EQ(failures, 0);
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_NE(probe, INVALID_SOCKET);
  if (probe != INVALID_SOCKET) closesocket(probe);
}

}  // namespace
}  // namespace quorvel
