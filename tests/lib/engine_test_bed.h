// The connection engine's fakes wired into its ports on a virtual-time loop, with waits that let
// the loop run to rest, for tests of what runs over the connection service.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "log_capture.h"
#include "tests/lib/fixtures/engine_fakes.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {

class EngineTestBed : public ::testing::Test {
 protected:
  template <class T>
  T await(toolkit::Future<T> future) {
    loop.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    return future.get();
  }
  void await(toolkit::Future<void> future) {
    loop.runUntilIdle();
    EXPECT_TRUE(future.isCompleted());
    future.get();
  }

  toolkit::VirtualTimeLoop loop;
  LogCapture log;
  ScriptedPlugin plugin;
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  std::shared_ptr<FakeTcpConnector> tcp = std::make_shared<FakeTcpConnector>();
  std::shared_ptr<ScriptedHttpClient> http = std::make_shared<ScriptedHttpClient>();
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
  EnginePorts ports{.preferences = prefs, .tcp = tcp, .http = http, .store = store, .fetcher = fetcher};
};

}  // namespace app::testing
