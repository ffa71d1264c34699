// Copy and paste of the screens through the real Win32 clipboard: the add screen's paste, the
// share link's copy and the log viewer's copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/win32/wide_text.h"
#include "lib/engine/xray_provider.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/ui/screens/add_config_screen.h"
#include "lib/ui/screens/config_details_screen.h"
#include "lib/ui/screens/logs_screen.h"
#include "platform/clipboard.h"
#include "tests/lib/screens/screen_harness.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byKey;
using find::byTooltip;
using find::descendant;

// The clipboard as another program sees it, through the system calls themselves.
bool putOnClipboard(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = L'\0';
  GlobalUnlock(memory);
  const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return put;
}

std::wstring clipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<clipboard busy>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

class SystemClipboardScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppEnvironment environment = world.environment();
    environment.services.clipboard = platform::createClipboard();
    app = std::make_unique<ScreenApp>(world, std::move(environment));
    app->tester.setSurfaceSize({800, 1400});
  }
  WidgetTester& tester() { return app->tester; }

  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
};

TEST_F(SystemClipboardScreensTest, PasteTakesWhatAnotherProgramPutOnTheClipboard) {
  const std::string link = "trojan://fixture-pass@127.0.0.51:443#\xD0\x92\xD0\xB0\xD1\x80\xD1\x88\xD0\xB0\xD0\xB2\xD0\xB0";
  ASSERT_TRUE(putOnClipboard(quorvel::WideFromUtf8(link)));
  app->push([] { return AddConfigScreen(); });
  tester().tap(byTooltip("Paste from clipboard"));
  app->settle();
  EXPECT_EQ(tester().textOf(descendant(byKey(Key("add-config-link")), find::byType<EditableText>())), link);
  tester().tap(byKey(Key("add-config-submit")));
  app->settle();
  XrayProvider& xray = app->read<XrayProvider>();
  ASSERT_EQ(xray.subscriptions().size(), 1u);
  EXPECT_EQ(xray.subscriptions().front().name, "Manual Config");
  EXPECT_EQ(xray.configs().size(), 1u);
}

TEST_F(SystemClipboardScreensTest, TheShareLinkAndTheLogAreCopiedForOtherPrograms) {
  ProtocolConfigPtr config =
      SubscriptionParser::parseConfigLine("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.52:443?security=tls#Amsterdam");
  ASSERT_TRUE(config);
  app->push([config] { return ConfigDetailsScreen(config); });
  tester().tap(byKey(Key("config-details-copy")));
  app->settle();
  EXPECT_EQ(clipboardText(), quorvel::WideFromUtf8(config->toShareUrl()));
  ASSERT_TRUE(tester().back());
  app->settle();

  {
    std::ofstream out(world.paths->executableDir() / "quorvel.log", std::ios::binary | std::ios::trunc);
    out << "[2026-03-05 09:07:00] INFO - one\r\n[2026-03-05 09:07:01] INFO - two\r\n";
  }
  app->push([] { return LogsScreen(); });
  tester().tap(byTooltip("Copy"));
  app->settle();
  EXPECT_EQ(clipboardText(), L"[2026-03-05 09:07:00] INFO - one\n[2026-03-05 09:07:01] INFO - two");
}

}  // namespace
}  // namespace app::testing
