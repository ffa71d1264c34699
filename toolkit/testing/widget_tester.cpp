/*
 * Plays the part of the platform for a widget binding: it supplies canvas, shaper, media data and
 * clock, feeds in events, and reads the results from the element tree. Finder-based calls go
 * through element(), which insists on a single match, and gestures then aim at the centre of its
 * rectangle. Input calls run the loop until idle but do not draw, apart from pressTab, so a test
 * pumps before it looks at a changed tree. Framework errors and unhandled errors collect in
 * separate lists: the first kind fails the next pump, the second waits to be taken.
 */
#include "toolkit/testing/widget_tester.h"

#include <stdexcept>

#include "toolkit/foundation/framework_error.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/rich_text.h"

namespace toolkit {

WidgetTester::WidgetTester(Size surface) {
  TextShaper::setCurrent(&shaper_);
  binding_.setCanvas(&canvas_);
  // Requests for a frame start nothing here; pumpAndSettle asks the binding whether one is
  // scheduled instead.
  binding_.setFrameRequestHandler([] {});
  MediaQueryData media;
  media.size = surface;
  binding_.setMediaQuery(media);
  // This hook and the next capture this and are shared outside the tester, so two testers must not
  // be alive at once: the later one takes over the hooks, and whichever ends first clears them.
  setUnhandledErrorHook([this](std::exception_ptr e) { errors_.push_back(e); });
  FrameworkError::onError() = [this](const FrameworkErrorDetails& details) { frameworkErrors_.push_back(details.exception); };
}

WidgetTester::~WidgetTester() {
  // Cleared before the members are destroyed, as the hooks write to the error lists and the
  // current shaper is a member.
  FrameworkError::onError() = {};
  setUnhandledErrorHook({});
  TextShaper::setCurrent(nullptr);
}

void WidgetTester::setSurfaceSize(Size size) {
  // Starts from the current data so that only the size changes.
  MediaQueryData m = binding_.mediaQuery();
  m.size = size;
  binding_.setMediaQuery(m);
}

void WidgetTester::setMediaQuery(MediaQueryData data) { binding_.setMediaQuery(std::move(data)); }

void WidgetTester::pumpWidget(WidgetRef widget, Duration duration) {
  binding_.runApp(std::move(widget));
  pump(duration);
}

void WidgetTester::pump(Duration duration) {
  loop_.advance(duration);
  // Drops the previous frame's painting, so the canvas holds just what this pump paints.
  canvas_.clear();
  binding_.drawFrame();
  loop_.runUntilIdle();
  // A build that failed fails the pump, as it would without the framework catching it.
  if (!frameworkErrors_.empty()) {
    // Reports only the first error and empties the list before throwing, so the next pump does not
    // fail for the same one. An error met between pumps, say while a tap ran the loop, also
    // surfaces here.
    std::exception_ptr first = frameworkErrors_.front();
    frameworkErrors_.clear();
    std::rethrow_exception(first);
  }
}

int WidgetTester::pumpAndSettle(Duration step, Duration limit) {
  Duration spent(0);
  int pumps = 0;
  do {
    // Checked before each pump: with step 100 and limit 250, pumps run at 0, 100 and 200 spent,
    // and the fourth round throws at 300. The step must be above zero for the limit to be reached.
    // At least one frame is pumped even if none was scheduled, unless the limit is zero.
    if (spent >= limit) throw std::runtime_error("pumpAndSettle timed out");
    pump(step);
    spent += step;
    ++pumps;
  } while (binding_.hasScheduledFrame());
  return pumps;
}

std::vector<Element*> WidgetTester::findAll(const Finder& finder) {
  Element* root = binding_.rootElement();
  // Before a widget has been pumped there may be no root, which counts as no matches.
  return root ? finder.evaluate(*root) : std::vector<Element*>{};
}

Element& WidgetTester::element(const Finder& finder) {
  auto found = findAll(finder);
  if (found.size() != 1) {
    throw std::logic_error("Expected one element for " + finder.description + ", found " + std::to_string(found.size()));
  }
  return *found.front();
}

Rect WidgetTester::rectOf(const Finder& finder) {
  RenderBox* r = element(finder).renderObject();
  if (!r) throw std::logic_error("No render object for " + finder.description);
  return r->globalRect();
}

void WidgetTester::dispatch(PointerPhase phase, Offset at) {
  PointerEvent e;
  e.phase = phase;
  e.position = at;
  // The down, moves and up of one gesture share this id; each gesture raises it first so that it
  // counts as a new pointer.
  e.pointer = pointer_;
  binding_.dispatchPointer(e);
}

void WidgetTester::tapAt(Offset position) {
  ++pointer_;
  dispatch(PointerPhase::down, position);
  dispatch(PointerPhase::up, position);
  loop_.runUntilIdle();
}

void WidgetTester::tap(const Finder& finder) { tapAt(centerOf(finder)); }

void WidgetTester::longPress(const Finder& finder) {
  Offset at = centerOf(finder);
  ++pointer_;
  dispatch(PointerPhase::down, at);
  // Time passes while the pointer is still down, so timers started by the press come due before
  // the release. No frame is drawn in between.
  loop_.advance(Duration(600));
  dispatch(PointerPhase::up, at);
  loop_.runUntilIdle();
}

void WidgetTester::secondaryTapAt(Offset position) {
  binding_.dispatchSecondaryTap(position);
  loop_.runUntilIdle();
}

void WidgetTester::dragFrom(Offset at, Offset by) {
  ++pointer_;
  dispatch(PointerPhase::down, at);
  const int steps = 4;
  // Moves in equal parts and ends exactly on the target: a drag by 100 sends 25, 50, 75 and 100.
  // No virtual time is advanced between them.
  for (int i = 1; i <= steps; ++i) dispatch(PointerPhase::move, at + by * (double(i) / steps));
  dispatch(PointerPhase::up, at + by);
  loop_.runUntilIdle();
}

void WidgetTester::scrollWheelAt(Offset at, Offset delta) {
  PointerEvent e;
  e.phase = PointerPhase::scroll;
  e.position = at;
  e.delta = delta;
  binding_.dispatchPointer(e);
  loop_.runUntilIdle();
}

namespace {
// Searches depth first, the element itself included, and stops at the first editable state; null
// if there is none.
EditableTextState* editableIn(Element& e) {
  EditableTextState* found = nullptr;
  std::function<void(Element&)> visit = [&](Element& x) {
    if (found) return;
    if (auto* s = dynamic_cast<StatefulElement*>(&x)) {
      if (auto* st = dynamic_cast<EditableTextState*>(&s->state())) {
        found = st;
        return;
      }
    }
    x.visitChildren(visit);
  };
  visit(e);
  return found;
}
}  // namespace

void WidgetTester::enterText(const Finder& finder, const std::string& text) {
  EditableTextState* s = editableIn(element(finder));
  if (!s) throw std::logic_error("No editable text in " + finder.description);
  s->focusNode().requestFocus();
  s->replaceText(text);
  loop_.runUntilIdle();
}

void WidgetTester::submit(const Finder& finder) {
  EditableTextState* s = editableIn(element(finder));
  if (!s) throw std::logic_error("No editable text in " + finder.description);
  s->submit();
  loop_.runUntilIdle();
}

void WidgetTester::sendKey(const KeyEvent& event) {
  binding_.dispatchKey(event);
  loop_.runUntilIdle();
}

void WidgetTester::pressTab(bool back) {
  sendKey({.key = LogicalKey::tab, .shift = back});
  pump();
}

bool WidgetTester::focusIsIn(const Finder& finder) {
  // Looked up before the focus is checked, so a finder without a single match throws even when
  // nothing has the focus.
  const Element& target = element(finder);
  const FocusNode* focus = binding_.focusManager().primaryFocus();
  const Element* focused = focus ? focus->context() : nullptr;
  if (focused == nullptr) return false;
  auto holds = [](const Element& outer, const Element& inner) {
    // Starts at the inner element itself, so an element holds itself.
    for (const Element* e = &inner; e != nullptr; e = e->parent()) {
      if (e == &outer) return true;
    }
    return false;
  };
  return holds(target, *focused) || holds(*focused, target);
}

void WidgetTester::typeText(const std::string& text) {
  binding_.dispatchText(text);
  loop_.runUntilIdle();
}

void WidgetTester::hoverAt(Offset position) {
  dispatch(PointerPhase::hover, position);
  loop_.runUntilIdle();
}

void WidgetTester::mouseExit() {
  dispatch(PointerPhase::exit, {});
  loop_.runUntilIdle();
}

bool WidgetTester::back() {
  bool handled = binding_.handleBackRequest();
  loop_.runUntilIdle();
  return handled;
}

std::string WidgetTester::textOf(const Finder& finder) {
  Element& e = element(finder);
  std::string out;
  bool done = false;
  // Tests an element before its children, so the outermost match in tree order wins. Finding no
  // text gives an empty string, the same as finding an empty one.
  std::function<void(Element&)> visit = [&](Element& x) {
    if (done) return;
    if (auto* t = dynamic_cast<const Text*>(&x.widget())) {
      out = t->data;
      done = true;
      return;
    }
    if (auto* r = dynamic_cast<const RichText*>(&x.widget())) {
      out = r->plainText();
      done = true;
      return;
    }
    if (auto* t = dynamic_cast<const SelectableText*>(&x.widget())) {
      out = t->text;
      done = true;
      return;
    }
    if (auto* s = dynamic_cast<StatefulElement*>(&x)) {
      if (auto* st = dynamic_cast<EditableTextState*>(&s->state())) {
        out = st->controller().text();
        done = true;
        return;
      }
    }
    x.visitChildren(visit);
  };
  visit(e);
  return out;
}

const Semantics* WidgetTester::semanticsFor(const Finder& finder) {
  Element& e = element(finder);
  const Semantics* found = nullptr;
  std::function<void(Element&)> visit = [&](Element& x) {
    if (found) return;
    if (auto* s = dynamic_cast<const Semantics*>(&x.widget())) {
      found = s;
      return;
    }
    x.visitChildren(visit);
  };
  visit(e);
  // Walks up only when nothing was found below, and looks at the direct ancestors alone, not at
  // their other branches.
  for (Element* up = e.parent(); !found && up; up = up->parent()) {
    found = dynamic_cast<const Semantics*>(&up->widget());
  }
  return found;
}

std::optional<bool> WidgetTester::isEnabled(const Finder& finder) {
  const Semantics* s = semanticsFor(finder);
  // No value means either that no Semantics was found or that the one found leaves the flag unset.
  return s ? s->options.enabled : std::nullopt;
}

std::optional<bool> WidgetTester::isChecked(const Finder& finder) {
  const Semantics* s = semanticsFor(finder);
  return s ? s->options.checked : std::nullopt;
}

std::optional<bool> WidgetTester::isSelected(const Finder& finder) {
  const Semantics* s = semanticsFor(finder);
  return s ? s->options.selected : std::nullopt;
}

std::vector<std::exception_ptr> WidgetTester::takeExceptions() { return std::exchange(errors_, {}); }

std::string WidgetTester::describeExceptions() {
  std::string out;
  for (auto& e : errors_) {
    try {
      // Rethrowing is how an exception_ptr gives up its message. The list is left as it is;
      // takeExceptions empties it.
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      out += std::string(ex.what()) + "\n";
    } catch (...) {
      out += "unknown error\n";
    }
  }
  return out;
}

}  // namespace toolkit
