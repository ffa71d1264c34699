// The profile tab and the pages it opens: signed out, busy and with a failure; signed in with an
// active and an ended subscription; the device cards and their sheet; the Telegram sign-in
// dialog; the partner programme with its dialogs; the support chat; the news feed.
#include <stdexcept>

#include "lib/account/auth_provider.h"
#include "lib/ui/screens/news_screen.h"
#include "lib/ui/screens/partner_program_screen.h"
#include "lib/ui/screens/support_chat_screen.h"
#include "lib/ui/widgets/telegram_login_dialog.h"
#include "tests/gallery/gallery_entries.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/text_field.h"
#include "toolkit/testing/finders.h"

namespace app::gallery {
namespace {

using namespace toolkit;

// Registers the scripts that bring the running application to one profile picture each. A script
// first sets the fixture world's HTTP or backend answers, then opens the tab or a page over it,
// then goes on with pointer events and typed text. Each helper that acts on the screen ends by
// running frames on the virtual clock, so the next one looks up its target in a tree that has
// caught up. A target that is missing or found twice throws, which `render` reports as a failed
// picture before going on to the next.
const std::string kBackend = fixtures::kFixtureBackend;
constexpr int kProfileTab = RootTabsScreenState::kProfileTab;

// The cast gives null both for no current loop and for a loop on real time, so either one ends in
// the same exception instead of a script that waits in real time.
VirtualTimeLoop& loopOf() {
  auto* loop = dynamic_cast<VirtualTimeLoop*>(EventLoop::current());
  if (loop == nullptr) throw std::logic_error("The gallery runs on virtual time");
  return *loop;
}

// Lets frames and timers run for `time` (page and dialog transitions end, answers arrive).
void pass(GalleryScreen& s, Duration time = Duration(800)) {
  VirtualTimeLoop& loop = loopOf();
  // Time passes in whole steps of 16, so it is rounded up: the default 800 takes 50 rounds, while
  // 100 takes 7 and moves the clock by 112.
  for (Duration done{0}; done < time; done += Duration(16)) {
    s.binding().drawFrame();
    // Work the frame has started runs before the clock moves, so a request made while building is
    // under way before its time is counted.
    loop.runUntilIdle();
    loop.advance(Duration(16));
  }
  // The loop above ends on an advance, so without this last frame the tree would still show the
  // state of one step earlier.
  s.binding().drawFrame();
  loop.runUntilIdle();
}

// Demands one match so that a renamed key or a duplicated widget fails loudly instead of acting on
// the wrong element. The reference points into the live tree, so callers look their element up
// again for each step and don't keep it across `pass`.
Element& only(GalleryScreen& s, const Finder& finder) {
  std::vector<Element*> found = finder.evaluate(*s.binding().rootElement());
  if (found.size() != 1) throw std::logic_error("Not exactly one " + finder.description);
  return *found.front();
}

void pointer(GalleryScreen& s, PointerPhase phase, Offset at, Offset delta = {}) {
  // The number outlives the call and the picture. A press takes a new one, the first being 1001,
  // and the phases that follow reuse it, so the release in `tap` belongs to its own press and no
  // two taps share a number.
  static int next = 1000;
  PointerEvent event;
  event.phase = phase;
  event.position = at;
  event.delta = delta;
  event.pointer = phase == PointerPhase::down ? ++next : next;
  s.binding().dispatchPointer(event);
}

// The events carry only a position, the centre of the keyed box. The target must therefore lie
// inside the window with nothing over its centre, and anything further down has to be scrolled
// into view first.
void tap(GalleryScreen& s, const std::string& key) {
  RenderBox* box = only(s, find::byKey(Key(key))).renderObject();
  if (box == nullptr) throw std::logic_error("Nothing drawn for " + key);
  const Offset at = box->globalRect().center();
  pointer(s, PointerPhase::down, at);
  pointer(s, PointerPhase::up, at);
  pass(s);
}

// Scrolls the scroll view under the centre of `key` by `dy` logical pixels.
void scroll(GalleryScreen& s, const std::string& key, double dy) {
  RenderBox* box = only(s, find::byKey(Key(key))).renderObject();
  if (box == nullptr) throw std::logic_error("Nothing drawn for " + key);
  // One event carries the whole distance; `pass` then gives the list time to move before the next
  // lookup.
  pointer(s, PointerPhase::scroll, box->globalRect().center(), Offset{0, dy});
  pass(s);
}

// Sets the text through the field's controller, with no focus or key events. The key must sit on
// the `TextField` itself and the field must have been given a controller, otherwise this throws.
void type(GalleryScreen& s, const std::string& key, const std::string& text) {
  const auto* field = dynamic_cast<const TextField*>(&only(s, find::byKey(Key(key))).widget());
  if (field == nullptr || field->options.controller == nullptr) throw std::logic_error("No text field " + key);
  field->options.controller->setText(text);
  pass(s, Duration(100));
}

// Reads the provider from the tab shell's context, so it is the same object the pages use, and
// sign-in changes show on them.
AuthProvider& auth(GalleryScreen& s) { return s.page().read<AuthProvider>(); }

// Work whose end the picture does not wait for (a request still under way when the world goes).
template <typename T>
Future<void> quietly(Future<T> work) {
  // Errors end here because nobody awaits the result: a sign-in that is meant to fail shows its
  // failure through the page, and the exception has no other reader.
  try {
    co_await work;
  } catch (...) {
  }
}

void profile(GalleryScreen& s) {
  s.showTab(kProfileTab);
  pass(s);
}

// The profile tab scrolled to its device and information cards.
void profileDevices(GalleryScreen& s) {
  profile(s);
  scroll(s, "profile-list", 600);
}

// Opens the page on the profile tab's own navigator, which is why the tab is selected first: the
// navigator is looked up by the current index. The route keeps its own copy of `page`, since it
// builds after this function has returned.
void push(GalleryScreen& s, std::function<WidgetRef()> page) {
  profile(s);
  RootTabsScreenState& tabs = s.shell();
  auto* navigator = tabs.navigatorKey(tabs.currentIndex()).currentState<NavigatorState>();
  if (navigator == nullptr) throw std::logic_error("The profile tab has no navigator");
  // Not awaited, because the script must go on while the page is still open.
  unawaited(navigator->pushRoute(std::make_shared<MaterialPageRoute>([page](BuildContext&) { return page(); })));
  pass(s);
}

// Gives scripts the page's state for values they set without the pointer. Call it after `push`;
// the static cast holds because the finder has already matched the widget's type.
PartnerProgramScreenState& partnerPage(GalleryScreen& s) {
  auto* element = dynamic_cast<StatefulElement*>(&only(s, find::byType<PartnerProgramScreen>()));
  if (element == nullptr) throw std::logic_error("The partner page is not shown");
  return static_cast<PartnerProgramScreenState&>(element->state());
}

void telegramDialog(GalleryScreen& s) {
  profile(s);
  tap(s, "profile-sign-in-telegram");
}

// The dialog at its code step.
void telegramCodeStep(GalleryScreen& s) {
  // The same `telegram-main` button serves both steps: here it sends the ID, and a second tap
  // after typing a code sends the code.
  telegramDialog(s);
  type(s, "telegram-id", fixtures::kFixtureTelegramId);
  tap(s, "telegram-main");
}

// The entry name becomes the file name, as in `profile-busy_light_en_1x.png`, so two entries with
// one name would overwrite each other's pictures. Each script runs eight times, for two scales,
// two themes and two languages, each time in a fresh world, so nothing it sets reaches another
// picture.
GALLERY_ENTRIES({
    {"profile-signed-out", "signed-out", profile},
    {"profile-signed-out-error", "signed-out",
     [](GalleryScreen& s) {
       profile(s);
       // The build has no Google client: the sign-in fails with its own banner.
       unawaited(quietly(auth(s).signInWithGoogle()));
       pass(s);
     }},
    {"profile-busy", "signed-out",
     [](GalleryScreen& s) {
       // Held before the sign-in starts, so that the request is still waiting for its answer when
       // the picture is drawn.
       s.world().http.hold("POST", kBackend + "/api/app/tg/verify-code");
       profile(s);
       unawaited(quietly(auth(s).signInWithTelegram(fixtures::kFixtureTelegramId, fixtures::FakeAccountApi::kCode)));
       pass(s);
     }},
    {"profile-signed-in", "signed-in", profile},
    {"profile-signed-in-devices", "signed-in", profileDevices},
    {"profile-expired", "signed-in-expired", profile},
    {"profile-expired-devices", "signed-in-expired", profileDevices},
    // The tab asked for the devices when the application started: the refresh asks again.
    {"profile-devices-loading", "signed-in",
     [](GalleryScreen& s) {
       s.world().http.hold("GET", kBackend + "/api/app/hwid");
       profile(s);
       tap(s, "profile-refresh");
       scroll(s, "profile-list", 600);
     }},
    {"profile-devices-failed", "signed-in",
     [](GalleryScreen& s) {
       s.world().http.answerJson("GET", kBackend + "/api/app/hwid", R"({"error":"internal"})", 500);
       profile(s);
       // The refresh comes before the scroll because `tap` aims at the button's place in the
       // window, which scrolling may change.
       tap(s, "profile-refresh");
       scroll(s, "profile-list", 600);
     }},
    {"profile-devices-sheet", "signed-in",
     [](GalleryScreen& s) {
       profileDevices(s);
       tap(s, "profile-devices");
     }},
    {"telegram-dialog", "signed-out", telegramDialog},
    {"telegram-dialog-not-linked", "signed-out",
     [](GalleryScreen& s) {
       telegramDialog(s);
       type(s, "telegram-id", "555000111");
       tap(s, "telegram-main");
     }},
    {"telegram-dialog-code-cooldown", "signed-out",
     [](GalleryScreen& s) {
       // Set before the dialog asks for a code, since the answer to that request is what the
       // picture shows.
       s.world().backend->coolDown(fixtures::kFixtureTelegramId, 42);
       telegramCodeStep(s);
     }},
    {"telegram-dialog-code-invalid", "signed-out",
     [](GalleryScreen& s) {
       telegramCodeStep(s);
       type(s, "telegram-code", "000000");
       tap(s, "telegram-main");
     }},
    {"partner", "signed-in", [](GalleryScreen& s) { push(s, [] { return WidgetRef(PartnerProgramScreen()); }); }},
    {"partner-nothing-to-spend", "signed-in-expired",
     [](GalleryScreen& s) { push(s, [] { return WidgetRef(PartnerProgramScreen()); }); }},
    {"partner-buy-days", "signed-in",
     [](GalleryScreen& s) {
       push(s, [] { return WidgetRef(PartnerProgramScreen()); });
       tap(s, "partner-spend");
     }},
    {"partner-withdraw", "signed-in",
     [](GalleryScreen& s) {
       push(s, [] { return WidgetRef(PartnerProgramScreen()); });
       PartnerProgramScreenState& page = partnerPage(s);
       // The payout method and details are filled in through the state, and only the button is
       // tapped. They must be in place before the tap, which opens the dialog over them.
       page.setPayoutMethod("card");
       page.details().setText("2200 7001 2345 6789");
       tap(s, "partner-withdraw");
     }},
    {"support-signed-out", "signed-out",
     [](GalleryScreen& s) { push(s, [] { return WidgetRef(SupportChatScreen()); }); }},
    {"support-empty", "signed-in-expired",
     [](GalleryScreen& s) { push(s, [] { return WidgetRef(SupportChatScreen()); }); }},
    {"support-conversation", "signed-in",
     [](GalleryScreen& s) {
       push(s, [] { return WidgetRef(SupportChatScreen()); });
       // The text is typed but not sent, so the picture has the conversation with a draft in the
       // input.
       type(s, "support-input", "Thanks, it works again.");
     }},
    {"support-error", "signed-in",
     [](GalleryScreen& s) {
       // The answer has to be set before `push`, whose frames already let the page load its
       // messages.
       s.world().http.answerJson("GET", kBackend + "/api/app/support/messages", R"({"error":"threadClosed"})", 409);
       push(s, [] { return WidgetRef(SupportChatScreen()); });
     }},
    {"news", "signed-out", [](GalleryScreen& s) { push(s, [] { return WidgetRef(NewsScreen()); }); }},
    {"news-empty", "signed-in-expired", [](GalleryScreen& s) { push(s, [] { return WidgetRef(NewsScreen()); }); }},
    {"news-error", "signed-out",
     [](GalleryScreen& s) {
       s.world().http.answerJson("GET", kBackend + "/api/app/news", R"({"error":"unavailable"})", 503);
       push(s, [] { return WidgetRef(NewsScreen()); });
     }},
});

}  // namespace
}  // namespace app::gallery
