/*
 * Checks that address resolution gives nothing for an empty name, returns an IPv4 literal as it
 * is, and yields for localhost only loopback addresses, in a list that SortedUniqueAddresses
 * leaves unchanged.
 */
#include "plugin/server_addresses.h"

#include <gtest/gtest.h>

#include "route_fakes.h"

namespace quorvel {
namespace {

TEST(ResolveServerAddresses, LiteralsAreNotLookedUpAndNamesResolve) {
  testing::RecordingLog log;
  EXPECT_TRUE(ResolveServerAddresses("", log).empty());
  EXPECT_EQ(ResolveServerAddresses("1.2.3.4", log), std::vector<std::string>{"1.2.3.4"});
  // Several socket types answer the same address: listed once.
  const auto local = ResolveServerAddresses("localhost", log);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local, SortedUniqueAddresses(local));
  // rfind with position 0 is a prefix test, since it can match only at the start.
  for (const auto& address : local) EXPECT_EQ(address.rfind("127.", 0), 0u) << address;
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace quorvel
