/*
 * Turns the view window's events into calls on a WidgetsBinding. handle() picks the path by kind:
 * pointer and wheel positions are scaled to logical pixels with metrics_ and dispatched as pointer
 * events, while keys and text go to the focus manager. primaryDown_ ties the pointer kinds
 * together: it tells a move from a hover, whether a release counts and whether losing the focus
 * has a gesture to cancel. The metrics must be current before a pointer event arrives, or its
 * position is scaled by the old DPI.
 */
#include "toolkit/view/view_input.h"

#include <optional>
#include <string>

#include "toolkit/widgets/focus.h"

namespace toolkit {
namespace {

// Down, move, up, hover and scroll share this one id, so they belong to the same pointer.
constexpr int kMousePointer = 1;

// Windows virtual-key codes.
enum VirtualKey : int32_t {
  kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B, kEnd = 0x23, kHome = 0x24,
  kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E,
  kKeyA = 0x41, kKeyC = 0x43, kKeyV = 0x56, kKeyX = 0x58,
};

// Windows' editing shortcuts, the old Insert and Delete ones among them.
std::optional<LogicalKey> logicalKey(int32_t key, bool control, bool shift) {
  // With Control and Shift both held neither shortcut block applies: Ctrl+Shift+Home is still
  // home, but Ctrl+Shift+C gives nothing.
  if (control && !shift) {
    switch (key) {
      case kKeyA: return LogicalKey::selectAll;
      case kKeyC: return LogicalKey::copy;
      case kKeyX: return LogicalKey::cut;
      case kKeyV: return LogicalKey::paste;
      case kInsert: return LogicalKey::copy;
      default: break;
    }
  }
  // Must come before the plain switch, where Delete means deleteForward. Other shifted keys carry
  // on, so Shift+Left arrives as arrowLeft.
  if (shift && !control) {
    if (key == kInsert) return LogicalKey::paste;
    if (key == kDelete) return LogicalKey::cut;
  }
  switch (key) {
    case kBack: return LogicalKey::backspace;
    case kTab: return LogicalKey::tab;
    case kReturn: return LogicalKey::enter;
    case kEscape: return LogicalKey::escape;
    case kEnd: return LogicalKey::end;
    case kHome: return LogicalKey::home;
    case kLeft: return LogicalKey::arrowLeft;
    case kUp: return LogicalKey::arrowUp;
    case kRight: return LogicalKey::arrowRight;
    case kDown: return LogicalKey::arrowDown;
    case kDelete: return LogicalKey::deleteForward;
    default: return std::nullopt;
  }
}

}  // namespace

bool ViewInputRouter::handle(const QuorvelViewEvent& event) {
  switch (event.kind) {
    case kQuorvelViewPointerDown:
      if (event.button != kQuorvelButtonLeft) return true;  // only the primary button makes gestures
      primaryDown_ = true;
      pointer(PointerPhase::down, event);
      return true;
    case kQuorvelViewPointerUp:
      // A right release during a left press is swallowed by the next test, so it cannot disturb
      // the gesture.
      if (event.button == kQuorvelButtonRight && !primaryDown_) {
        binding_.dispatchSecondaryTap(metrics_.toLogical(event.x, event.y));
        return true;
      }
      // A left release without a recorded press is dropped, for instance after losing the focus
      // has already cancelled the gesture.
      if (event.button != kQuorvelButtonLeft || !primaryDown_) return true;
      primaryDown_ = false;
      pointer(PointerPhase::up, event);
      return true;
    case kQuorvelViewPointerMove:
      // With no press under way a move hovers.
      pointer(primaryDown_ ? PointerPhase::move : PointerPhase::hover, event);
      return true;
    case kQuorvelViewPointerLeave:
      // During a press the leave is not passed on, so a drag may go outside the view and come
      // back.
      if (!primaryDown_) pointer(PointerPhase::exit, event);
      return true;
    case kQuorvelViewWheel: {
      PointerEvent scroll;
      scroll.phase = PointerPhase::scroll;
      scroll.pointer = kMousePointer;
      scroll.position = metrics_.toLogical(event.x, event.y);
      // Dividing as double keeps parts of a step: a wheel_delta of 30 is 0.25 steps, which scrolls
      // 15 logical pixels.
      const double steps = static_cast<double>(event.wheel_delta) / kQuorvelWheelStep;
      // Up (positive) shows what is above: the offset shrinks; right (positive) grows it.
      scroll.delta = event.horizontal ? Offset{steps * kWheelStepPixels, 0} : Offset{0, -steps * kWheelStepPixels};
      binding_.dispatchPointer(scroll);
      return true;
    }
    case kQuorvelViewKeyDown:
      keyDown(event);
      return true;
    case kQuorvelViewKeyUp:
      return true;
    case kQuorvelViewText:
      text(event);
      return true;
    case kQuorvelViewFocusIn:
      focused_ = true;
      return true;
    case kQuorvelViewFocusOut:
      focused_ = false;
      // A gesture in progress cannot end while another window has the input.
      if (primaryDown_) {
        // With the flag cleared, a late left release is ignored and the next move hovers.
        primaryDown_ = false;
        binding_.cancelPointers();
      }
      return true;
    default:
      // Attach, resize, DPI change, paint, detach and visibility end here and are left to the
      // caller.
      return false;
  }
}

void ViewInputRouter::pointer(PointerPhase phase, const QuorvelViewEvent& event) {
  PointerEvent e;
  e.phase = phase;
  e.pointer = kMousePointer;
  e.position = metrics_.toLogical(event.x, event.y);
  binding_.dispatchPointer(e);
}

void ViewInputRouter::keyDown(const QuorvelViewEvent& event) {
  const bool control = (event.modifiers & kQuorvelModifierControl) != 0;
  const bool shift = (event.modifiers & kQuorvelModifierShift) != 0;
  const std::optional<LogicalKey> key = logicalKey(event.key, control, shift);
  if (!key) return;
  KeyEvent e;
  e.key = *key;
  e.shift = shift;
  e.control = control;
  // The focus manager has the first say; only a key it refuses reaches the Escape step below,
  // where the repeat test keeps a held key from closing several pages.
  if (binding_.focusManager().dispatchKey(e)) return;
  // Escape nobody took closes the innermost dialog or page, like the back button.
  if (*key == LogicalKey::escape && !event.repeat) binding_.handleBackRequest();
}

void ViewInputRouter::text(const QuorvelViewEvent& event) {
  if (event.text == nullptr || event.text_size == 0) return;
  KeyEvent e;
  e.key = LogicalKey::character;
  // The length comes from text_size, so the text needs no terminating zero and may hold several
  // characters.
  e.text.assign(event.text, event.text_size);
  binding_.focusManager().dispatchKey(e);
}

}  // namespace toolkit
