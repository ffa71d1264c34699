/*
 * Runs a ViewController on the test's own thread against small application libraries and checks
 * what crosses between engine and application in both directions. A test sends a "fake/..."
 * message or a window message to make something happen, and the application reports back through
 * handlers set on the engine's messenger. Channel answers and posted tasks arrive while
 * PumpMessagesUntil runs the thread's messages, but view events arrive inside the SendMessageW
 * call itself. Lists that must hear the engine's last messages are declared before it, because its
 * destructor still sends a detach event and "detached".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/windows/view_controller.h"
#include "toolkit/windows/view_window.h"
#include "toolkit/windows/win32_loop_driver.h"

namespace toolkit::windows {
namespace {

// A bound for waits on the real message loop, wide enough for a slow, loaded machine.
constexpr DWORD kWait = 30000;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class AppLibraryTest : public ::testing::Test {
 protected:
  // The fixture is constructed before the test body runs, so the variable is set before an engine
  // loads a library. It belongs to the whole process and stays set for later tests.
  AppLibraryTest() { SetEnvironmentVariableW(L"QUORVEL_NO_DIALOGS", L"1"); }

  // The arguments choose how the fake application behaves, for example "fail" or "exit-on-detach";
  // the rest of the project is the same for each test.
  static EngineProject Project(const std::wstring& library, std::vector<std::string> arguments = {}) {
    EngineProject project;
    project.data_folder = L"data";
    project.app_library = library;
    project.entrypoint_arguments = std::move(arguments);
    return project;
  }

  // Taken on the thread that builds the engine and pumps its messages, so tests can compare it
  // with the thread a callback ran on.
  const DWORD platform_thread_ = GetCurrentThreadId();
};

TEST_F(AppLibraryTest, ChannelCallFromTheAppReachesAPlatformHandlerAndTheWorkerAnswerComesBack) {
  ViewController engine(320, 240, Project(L"fake_app.dll"));
  ASSERT_TRUE(engine.has_engine()) << engine.load_error();
  EXPECT_NE(engine.view_window(), nullptr);

  DWORD handled_on = 0;
  std::thread worker;
  // The reply is moved to a worker, so the answer is given off the platform thread; the callback
  // below must still run on the platform thread.
  engine.messenger()->SetMessageHandler("fake/ping", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
    handled_on = GetCurrentThreadId();
    worker = std::thread([reply = std::move(reply), text = Text(message)] { reply(Bytes("pong:" + text)); });
  });
  std::string answer;
  // Also serves as the "done" flag: a Windows thread id is never 0.
  DWORD answered_on = 0;
  // "hello" goes to the application, comes back as a "fake/ping" call, is answered with
  // "pong:hello", and that text returns as the reply to this Send.
  engine.messenger()->Send("fake/trigger", Bytes("hello"), [&](std::vector<uint8_t> reply) {
    answer = Text(reply);
    answered_on = GetCurrentThreadId();
  });
  const bool answered = PumpMessagesUntil([&] { return answered_on != 0; }, kWait);
  // Joined before the assertion, which leaves the test on failure: destroying a joinable
  // std::thread ends the process. If the handler never ran there is nothing to join.
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, "pong:hello");
  EXPECT_EQ(handled_on, platform_thread_);
  EXPECT_EQ(answered_on, platform_thread_);
}

TEST_F(AppLibraryTest, LifecycleMessagesAndTheExitRequestCrossTheInterface) {
  std::vector<std::string> lifecycle;
  // -1 means that no exit was requested yet; the fake application asks with 3.
  int exit_code = -1;
  {
    // The inner scope destroys the engine before the final checks, since "detached" is sent only
    // by its teardown here.
    ViewController engine(320, 240, Project(L"fake_app.dll"));
    ASSERT_TRUE(engine.has_engine()) << engine.load_error();
    engine.messenger()->SetMessageHandler("fake/lifecycle", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
      lifecycle.push_back(Text(message));
      reply({});
    });
    engine.SetExitRequestHandler([&](int code) { exit_code = code; });
    engine.SendLifecycleMessage(kQuorvelLifecycleExitRequest);
    engine.messenger()->Send("fake/exit", {});
    ASSERT_TRUE(PumpMessagesUntil([&] { return exit_code != -1; }, kWait));
  }
  EXPECT_EQ(exit_code, 3);
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"exit_request", "detached"}));
}

TEST_F(AppLibraryTest, TheApplicationsCloseRequestReachesTheHandlerAsAPlatformTask) {
  ViewController engine(320, 240, Project(L"fake_app.dll"));
  ASSERT_TRUE(engine.has_engine()) << engine.load_error();
  int closes = 0;
  engine.SetCloseRequestHandler([&] { ++closes; });
  engine.messenger()->Send("fake/close", {});
  // Send has returned and the count is still 0: the request waits in the loop as a task, and the
  // pump below runs it.
  EXPECT_EQ(closes, 0) << "not inside the application's call";
  ASSERT_TRUE(PumpMessagesUntil([&] { return closes == 1; }, 5000));
}

// Closing for good: the application hears "detached" and the engine waits, pumping messages,
// until it asks to close or exit (neither then reaches the runner's handlers) or the bound ends.
TEST_F(AppLibraryTest, ShutDownWaitsForTheApplicationWithinItsBound) {
  struct Case {
    std::string mode;
    // The result expected from the first ShutDownApplication: true when the application asked to
    // close or exit, false when the bound ran out.
    bool finished;
    // Set only when the application asked to exit; a close request and a timeout both leave it
    // empty.
    std::optional<int> exit_code;
  };
  const Case cases[] = {
      {"close-on-detach", true, std::nullopt},
      {"exit-on-detach", true, 7},
      {"ignore-detach", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<std::string> lifecycle;
    int handled = 0;
    {
      ViewController engine(320, 240, Project(L"fake_app.dll", {c.mode}));
      ASSERT_TRUE(engine.has_engine()) << engine.load_error();
      engine.messenger()->SetMessageHandler("fake/lifecycle", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
        lifecycle.push_back(Text(message));
        reply({});
      });
      engine.SetCloseRequestHandler([&] { ++handled; });
      engine.SetExitRequestHandler([&](int) { ++handled; });
      // A quit message comes after every other message; the runner's own loop must still get it.
      if (c.finished) PostQuitMessage(5);
      const auto started = GetTickCount64();
      // The modes that answer get a generous bound that should not be used up. The silent one gets
      // 300 ms, which has to run out.
      EXPECT_EQ(engine.ShutDownApplication(std::chrono::milliseconds(c.finished ? 20000 : 300)), c.finished);
      // The lower limit is 250 rather than 300 because GetTickCount64 advances in steps of some 10
      // to 16 ms.
      if (!c.finished) EXPECT_GE(GetTickCount64() - started, 250u);
      EXPECT_EQ(engine.requested_exit_code(), c.exit_code);
      // A second call returns true even where the first timed out, and it must not tell the
      // application "detached" again.
      EXPECT_TRUE(engine.ShutDownApplication(std::chrono::milliseconds(20000))) << "only once";
      if (c.finished) {
        MSG quit{};
        // The filter accepts WM_QUIT alone, and PM_REMOVE takes it off the queue so that the next
        // case's pump does not meet it. Its wParam is the 5 posted above.
        EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(quit.wParam, 5u);
      }
    }
    // Checked after the engine is gone, so a handler called during teardown would be counted too.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(lifecycle, std::vector<std::string>{"detached"}) << "told once, also by the teardown";
  }
}

TEST_F(AppLibraryTest, AMissingBrokenOrForeignLibraryIsAClearErrorNotACrash) {
  const auto broken = std::filesystem::temp_directory_path() / "quorvel_broken_app.dll";
  // The file has the first two bytes of a Windows executable but no valid headers. The temporary
  // stream closes at the end of the statement, so the content is on disk before the load.
  std::ofstream(broken, std::ios::binary) << "MZ this is not a library";
  // The system's version.dll loads properly but is no application library, which separates "cannot
  // be loaded" from "does not match".
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  struct Case {
    std::wstring library;
    std::vector<std::string> arguments;
    // A part of the expected message, looked up with find, so the full text may say more around
    // it.
    std::string error;
  };
  const Case cases[] = {
      {L"missing_app.dll", {}, "missing_app.dll was not found next to the program; reinstall Quorvel."},
      {broken.wstring(), {}, "quorvel_broken_app.dll could not be loaded"},
      {std::wstring(system) + L"\\version.dll", {}, "version.dll does not match this version of Quorvel"},
      {L"old_abi_app.dll", {}, "old_abi_app.dll does not match this version of Quorvel (interface 2, expected 4)"},
      {L"fake_app.dll", {"fail"}, "The application library failed to start; reinstall Quorvel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A failed load does not throw: the controller exists without an engine, its getters return
    // null, and load_error() holds the reason.
    ViewController engine(320, 240, Project(c.library, c.arguments));
    EXPECT_FALSE(engine.has_engine());
    EXPECT_EQ(engine.view_window(), nullptr);
    EXPECT_EQ(engine.GetRegistrarForPlugin("UrlLauncherPlugin"), nullptr);
    EXPECT_NE(engine.load_error().find(c.error), std::string::npos) << engine.load_error();
  }
  std::filesystem::remove(broken);
}

// The engine's view window turns its messages into view events for the application: the fake
// application sends each one back as text ("kind width height dpi x y button wheel horizontal key
// modifiers repeat [text]").
TEST_F(AppLibraryTest, ViewMessagesCrossTheInterfaceAsViewEvents) {
  std::vector<std::string> events;  // outlives the engine, which sends the detach event
  ViewController engine(320, 240, Project(L"fake_app.dll"));
  ASSERT_TRUE(engine.has_engine()) << engine.load_error();
  engine.messenger()->SetMessageHandler("fake/view", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
    events.push_back(Text(message));
    reply({});
  });
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  HWND view = engine.view_window();
  // The view becomes a child of the host, so that it can take the focus and has a position on the
  // screen for the wheel cases.
  SetParent(view, host);
  MoveWindow(view, 0, 0, 300, 200, TRUE);
  SetFocus(view);
  // The result is not checked: this only lets events from the move and the focus change arrive,
  // and each case clears the list before it sends.
  PumpMessagesUntil([&] { return !events.empty(); }, 1000);

  POINT screen{30, 40};
  // The view's point (30, 40) turned into screen coordinates; the wheel cases send these and
  // expect 30 40 back.
  ClientToScreen(view, &screen);
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::string event;
  };
  // The order matters, as the view keeps state between messages: a release needs its press, and a
  // low surrogate needs the high one before it. 0xD83D then 0xDE00 make U+1F600, sent as the UTF-8
  // bytes F0 9F 98 80. In "4 0 0 0 12 34 1 0 0 0 0 0" the kind is 4, the position 12, 34 and the
  // button 1. Bit 30 of a key's lparam says it was already down, which gives the repeat flag.
  const Case cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34), "4 0 0 0 12 34 1 0 0 0 0 0"},
      {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(15, 36), "6 0 0 0 15 36 0 0 0 0 0 0"},
      {WM_LBUTTONUP, 0, MAKELPARAM(15, 36), "5 0 0 0 15 36 1 0 0 0 0 0"},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6), "4 0 0 0 5 6 2 0 0 0 0 0"},
      {WM_RBUTTONUP, 0, MAKELPARAM(5, 6), "5 0 0 0 5 6 2 0 0 0 0 0"},
      {WM_LBUTTONUP, 0, MAKELPARAM(1, 1), ""},  // no press before it: not sent
      // The wheel comes in screen coordinates and goes out in the view's.
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(screen.x, screen.y),
       "8 0 0 0 30 40 0 -240 0 0 0 0"},
      {WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y), "8 0 0 0 30 40 0 120 1 0 0 0"},
      {WM_KEYDOWN, VK_BACK, 1, "9 0 0 0 0 0 0 0 0 8 0 0"},
      {WM_KEYDOWN, VK_BACK, 1 | (1 << 30), "9 0 0 0 0 0 0 0 0 8 0 1"},  // held: a repeat
      {WM_KEYUP, VK_BACK, 1 | (1u << 31) | (1 << 30), "10 0 0 0 0 0 0 0 0 8 0 0"},
      {WM_CHAR, 0x41F, 1, "11 0 0 0 0 0 0 0 0 0 0 0 \xD0\x9F"},
      {WM_CHAR, 0xD83D, 1, ""},  // the high half waits for the low one
      {WM_CHAR, 0xDE00, 1, "11 0 0 0 0 0 0 0 0 0 0 0 \xF0\x9F\x98\x80"},
      {WM_CHAR, 0xDE00, 1, ""},  // a low half alone is dropped
      {WM_CHAR, 0x08, 1, ""},    // Backspace came as a key already
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(280, 190), "2 280 190 0 0 0 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.empty() ? "(nothing) after message " + std::to_string(c.message) : c.event);
    events.clear();
    // On the same thread SendMessageW calls the window procedure directly, so the event is in the
    // list when it returns and no pumping is needed.
    SendMessageW(view, c.message, c.wparam, c.lparam);
    if (c.event.empty()) {
      // The streamed text is evaluated only on failure, when the list is not empty, so front() is
      // valid.
      EXPECT_TRUE(events.empty()) << events.front();
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events.front(), c.event);
    }
  }

  // A click gives the view the keyboard focus.
  SetFocus(nullptr);
  events.clear();
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(GetFocus(), view);
  // Searched for rather than compared, since the click's own press and release are in the list as
  // well.
  EXPECT_NE(std::find(events.begin(), events.end(), "12 0 0 0 0 0 0 0 0 0 0 0"), events.end())
      << "focus in is sent";

  // A forced redraw asks for a frame; the next-frame callback runs once after the frame is drawn.
  int next_frames = 0;
  engine.SetNextFrameCallback([&] { ++next_frames; });
  engine.ForceRedraw();
  EXPECT_EQ(next_frames, 0) << "the callback runs after the application's frame returns";
  ASSERT_TRUE(PumpMessagesUntil([&] { return next_frames == 1; }, kWait));
  engine.ForceRedraw();
  // The condition never holds, so this pumps for the full 100 ms and gives a second callback time
  // to show up. The count stays 1 because the callback is used up by one frame.
  PumpMessagesUntil([] { return false; }, 100);
  EXPECT_EQ(next_frames, 1);

  // The top level's DPI change reaches the view.
  events.clear();
  RECT suggested{100, 100, 700, 500};
  // Called directly, as this host keeps its own window procedure. 144 is 150 % of the standard 96
  // DPI, and lparam points to the suggested window rectangle.
  engine.HandleTopLevelWindowProc(host, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.front(), "3 0 0 144 0 0 0 0 0 0 0 0");
  // Destroying a window destroys its children, so the engine's view is moved out of the host
  // first.
  SetParent(view, HWND_MESSAGE);
  DestroyWindow(host);
}

// A host window that offers the engine its messages first, as the runner's main window does.
ViewController* g_hosted_engine = nullptr;
WNDPROC g_host_proc = nullptr;
// A result from the engine ends the message here; without one it goes on to the procedure the
// window had before. The engine pointer is a global because a window procedure cannot capture, and
// null means "pass everything on".
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_hosted_engine != nullptr) {
    if (auto result = g_hosted_engine->HandleTopLevelWindowProc(window, message, wparam, lparam)) return *result;
  }
  return CallWindowProcW(g_host_proc, window, message, wparam, lparam);
}

// From the first frame on, the application hears when nobody can see the window any more (hidden,
// minimised, wholly covered by another window) and when somebody can again: it draws nothing
// meanwhile.
TEST_F(AppLibraryTest, TheApplicationHearsWhenNobodyCanSeeTheWindowAndWhenSomebodyCanAgain) {
  std::vector<std::string> visibility;
  ViewController engine(320, 240, Project(L"fake_app.dll"));
  ASSERT_TRUE(engine.has_engine()) << engine.load_error();
  engine.messenger()->SetMessageHandler("fake/view", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
    const std::string event = Text(message);
    // Keeps only the tail of kind 16 events: the + 1 skips the space before the word, leaving
    // "visible 0" or "visible 1".
    if (event.rfind("16 ", 0) == 0) visibility.push_back(event.substr(event.find(" visible ") + 1));
    reply({});
  });
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  g_hosted_engine = &engine;
  g_host_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
  HWND view = engine.view_window();
  SetParent(view, host);
  MoveWindow(view, 0, 0, 300, 200, TRUE);
  int next_frames = 0;
  engine.SetNextFrameCallback([&] { ++next_frames; });
  engine.ForceRedraw();
  ASSERT_TRUE(PumpMessagesUntil([&] { return next_frames == 1; }, kWait));
  // Pumps for 300 ms after the first frame, so that a wrong report about a plainly shown window
  // has time to arrive.
  PumpMessagesUntil([] { return false; }, 300);
  EXPECT_TRUE(visibility.empty()) << "a shown window: " << visibility.front();

  HWND cover = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* heard;
  };
  // Each step starts from the state the one before left, so their order is fixed and "visible 0"
  // alternates with "visible 1".
  const Step steps[] = {
      {"hidden", [&] { ShowWindow(host, SW_HIDE); }, "visible 0"},
      {"shown again", [&] { ShowWindow(host, SW_SHOWNOACTIVATE); }, "visible 1"},
      {"minimised", [&] { ShowWindow(host, SW_SHOWMINNOACTIVE); }, "visible 0"},
      {"restored", [&] { ShowWindow(host, SW_SHOWNOACTIVATE); ShowWindow(host, SW_RESTORE); }, "visible 1"},
      // Covered while it draws (a window at rest is not looked at).
      {"covered", [&] {
         // The cover spans 50 to 650 by 50 to 550 and so contains the host's 100 to 500 by 100 to
         // 400. The next step moves its left edge to 700, clear of the host.
         cover = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE, 50, 50, 600, 500, nullptr,
                                 nullptr, nullptr, nullptr);
         engine.ForceRedraw();
       }, "visible 0"},
      {"uncovered", [&] { SetWindowPos(cover, nullptr, 700, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
       "visible 1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Counted before the change, so that only a report that comes after it ends the wait.
    const std::size_t heard = visibility.size();
    step.change();
    EXPECT_TRUE(PumpMessagesUntil([&] { return visibility.size() > heard; }, kWait));
    if (visibility.size() > heard) EXPECT_EQ(visibility.back(), step.heard);
  }
  if (cover != nullptr) DestroyWindow(cover);
  SetParent(view, HWND_MESSAGE);
  // Cleared before DestroyWindow, whose messages then go straight to the host's former procedure.
  g_hosted_engine = nullptr;
  DestroyWindow(host);
}

TEST_F(AppLibraryTest, TheViewIsAttachedWithItsWindowSizeAndDpiAndDetachedBeforeTheEnd) {
  std::vector<std::string> events;
  {
    ViewController engine(320, 240, Project(L"fake_app.dll"));
    ASSERT_TRUE(engine.has_engine()) << engine.load_error();
    engine.messenger()->SetMessageHandler("fake/view", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
      events.push_back(Text(message));
      reply({});
    });
    engine.messenger()->SetMessageHandler("fake/lifecycle", [&](const std::vector<uint8_t>& message, BinaryReply reply) {
      events.push_back(Text(message));
      reply({});
    });
    // The attach went out during construction, before any handler: the application's log has it.
    bool answered = false;
    // The log is waited for inside the scope, which makes it the first entry, ahead of the detach
    // events that the engine's destructor causes.
    engine.messenger()->Send("fake/view-log", {}, [&](std::vector<uint8_t> reply) {
      events.push_back(Text(reply));
      answered = true;
    });
    ASSERT_TRUE(PumpMessagesUntil([&] { return answered; }, kWait));
  }
  // Guards the index size() - 2 below: the log, the view's detach event and "detached" make three.
  ASSERT_GE(events.size(), 3u);
  // Only the kind and the 320 by 240 size are fixed; the DPI that follows depends on the machine.
  EXPECT_EQ(events.front().rfind("1 320 240 ", 0), 0u) << events.front();
  EXPECT_NE(events.front().find(" window"), std::string::npos);
  EXPECT_EQ(events[events.size() - 2], "15 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(events.back(), "detached");
}

}  // namespace
}  // namespace toolkit::windows
