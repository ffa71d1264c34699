/*
 * Checks that SystemTextClipboard offers plain read and write calls on top of a platform clipboard
 * that answers through futures. One test uses a working in-memory clipboard, the other a stub that
 * fails or stays silent, where a read must still return an empty string. Both create a
 * VirtualTimeLoop before touching a clipboard.
 */
#include "lib/ui/shell/system_text_clipboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/utils/app_log.h"
#include "platform/errors.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

// A clipboard that fails every call, or one that never answers.
class StuckClipboard : public platform::Clipboard {
 public:
  explicit StuckClipboard(bool fails) : fails_(fails) {}
  toolkit::Future<std::optional<std::string>> getText() override {
    if (fails_) return toolkit::Future<std::optional<std::string>>::error(std::make_exception_ptr(platform::SystemException("OpenClipboard", 5)));
    // Nothing completes pending_, so a read can end only if the reader stops waiting by itself.
    return pending_.future();
  }
  toolkit::Future<void> setText(std::string) override {
    return toolkit::Future<void>::error(std::make_exception_ptr(platform::SystemException("OpenClipboard", 5)));
  }

 private:
  bool fails_;
  toolkit::Completer<std::optional<std::string>> pending_;
};

TEST(SystemTextClipboardTest, CopiesAndPastesThroughThePlatformClipboard) {
  toolkit::VirtualTimeLoop loop;
  auto platformClipboard = std::make_shared<platform::InMemoryClipboard>();
  SystemTextClipboard clipboard(platformClipboard);
  EXPECT_EQ(clipboard.read(), "") << "nothing on it yet";
  clipboard.write("Привет");
  EXPECT_EQ(clipboard.read(), "Привет");
  auto onIt = platformClipboard->getText();
  EXPECT_EQ(onIt.get(), std::optional<std::string>("Привет"));
}

TEST(SystemTextClipboardTest, AFailingOrSilentClipboardPastesNothingAndLogsTheFailure) {
  toolkit::VirtualTimeLoop loop;
  std::vector<std::string> lines;
  LogHandler previous = setAppLogHandler([&](const std::string& line) { lines.push_back(line); });
  SystemTextClipboard failing(std::make_shared<StuckClipboard>(true));
  EXPECT_EQ(failing.read(), "");
  failing.write("text");
  SystemTextClipboard silent(std::make_shared<StuckClipboard>(false));
  EXPECT_EQ(silent.read(), "");
  // Put back before the ASSERT below, which leaves the test when it fails: the installed handler
  // refers to the local lines.
  setAppLogHandler(previous);
  // The failed read and the failed write log one line each; the silent read adds none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Clipboard read failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Clipboard write failed: ", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace app
