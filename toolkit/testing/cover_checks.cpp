/*
 * Compares the boxes of a screen's parts and reports overlaps and gaps as sentences. Paint order
 * decides which part lies on top: a floating button is tested against controls of lower order,
 * unless a barrier of higher order overlaps it. Covered controls are then thinned out to the
 * innermost ones before any sentence is built. Barriers are checked separately, by comparing the
 * area they dim with the window's.
 */
#include "toolkit/testing/cover_checks.h"

#include <cmath>
#include <cstdio>

namespace toolkit {
namespace {

constexpr double kSliver = 0.5;

double area(const Rect& r) { return r.width * r.height; }

std::string number(double v) {
  char out[32];
  // A value such as -0.3 rounds to negative zero, which would print as "-0", so zero is replaced
  // by a plain 0.0.
  std::snprintf(out, sizeof out, "%.0f", std::round(v) == 0 ? 0.0 : std::round(v));
  return out;
}

}  // namespace

std::string describeBox(const Rect& box) {
  return number(box.left) + "," + number(box.top) + " " + number(box.width) + "\u00D7" + number(box.height);
}

bool boxesOverlap(const Rect& a, const Rect& b) {
  const Rect both = a.intersect(b);
  return both.width > kSliver && both.height > kSliver;
}

const ControlBoxes::Shown* firstHidden(const Rect& button, const ControlBoxes& control) {
  for (const ControlBoxes::Shown& s : control.shown) {
    if (boxesOverlap(button, s.box)) return &s;
  }
  return nullptr;
}

bool coversControl(const Rect& button, const ControlBoxes& control) {
  if (firstHidden(button, control)) return true;
  const double hit = area(control.hitBox);
  // For a 40 by 40 hit box, an overlap of 40 by 20 is 800, and twice that reaches 1600, so exactly
  // half counts as covered. A hit box without area can't count here.
  return hit > 0 && boxesOverlap(button, control.hitBox) && area(button.intersect(control.hitBox)) * 2 >= hit;
}

std::vector<std::string> floatingButtonsOverControls(const ScreenParts& screen) {
  std::vector<std::string> found;
  for (const FloatingButton& f : screen.floatingButtons) {
    bool underBarrier = false;
    for (const ModalBarrierBox& b : screen.barriers) underBarrier = underBarrier || (b.order > f.order && boxesOverlap(b.box, f.box));
    if (underBarrier) continue;
    std::vector<bool> covered(screen.controls.size(), false);
    for (std::size_t i = 0; i < screen.controls.size(); ++i) {
      const ScreenControl& c = screen.controls[i];
      covered[i] = c.order < f.order && !c.aroundFloating && coversControl(f.box, c);
    }
    // A covered control inside a covered one names the fault on its own.
    for (std::size_t i = 0; i < screen.controls.size(); ++i) {
      if (!covered[i]) continue;
      // The climb goes on past uncovered parents until the index turns negative, so a covered
      // grandparent is cleared too.
      for (int p = screen.controls[i].parent; p >= 0; p = screen.controls[std::size_t(p)].parent) covered[std::size_t(p)] = false;
    }
    for (std::size_t i = 0; i < screen.controls.size(); ++i) {
      if (!covered[i]) continue;
      const ScreenControl& c = screen.controls[i];
      std::string sentence = "the floating button" + (f.label.empty() ? std::string() : " " + f.label) + " at " +
                             describeBox(f.box) + " covers the control" + (c.label.empty() ? std::string() : " " + c.label) +
                             " at " + describeBox(c.hitBox);
      // Nothing hidden means that the control was counted for the share of its hit box alone.
      if (const ControlBoxes::Shown* hidden = firstHidden(f.box, c)) {
        sentence += ": it hides " + hidden->what + " at " + describeBox(hidden->box);
      } else {
        sentence += ": it takes most of its hit box";
      }
      found.push_back(sentence);
    }
  }
  return found;
}

std::vector<std::string> barriersLeavingWindowUndimmed(const ScreenParts& screen, const Rect& window) {
  std::vector<std::string> found;
  for (const ModalBarrierBox& b : screen.barriers) {
    const Rect dimmed = b.box.intersect(window);
    // The tolerance is half a pixel along the window's longer side. In an 800 by 600 window it is
    // 400 square pixels, so a missing column one pixel wide (600) is reported.
    if (std::abs(area(dimmed) - area(window)) <= kSliver * std::max(window.width, window.height)) continue;
    // The strips of the window beside the barrier: above, below, left and right of it.
    std::vector<Rect> left;
    auto add = [&](Rect r) {
      r = r.intersect(window);
      if (r.width > kSliver && r.height > kSliver) left.push_back(r);
    };
    // The upper and lower strips take the full window width and the side strips only the dimmed
    // height, so no corner is listed twice.
    add({window.left, window.top, window.width, dimmed.top - window.top});
    add({window.left, dimmed.bottom(), window.width, window.bottom() - dimmed.bottom()});
    add({window.left, dimmed.top, dimmed.left - window.left, dimmed.height});
    add({dimmed.right(), dimmed.top, window.right() - dimmed.right(), dimmed.height});
    std::string strips;
    for (const Rect& r : left) strips += (strips.empty() ? "" : ", ") + describeBox(r);
    found.push_back("a modal barrier dims only " + describeBox(dimmed) + " of the window " + describeBox(window) +
                    ": " + strips + " stays undimmed");
  }
  return found;
}

}  // namespace toolkit
