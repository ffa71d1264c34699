/*
 * Walks the element tree once, depth first, and sorts what it meets into floating buttons,
 * barriers, controls and inactive areas. A Context goes down by value, so a clip, label or control
 * found at one element affects its descendants and not its siblings. Results gather in one
 * ScreenParts, while a stack of open control indices tells which controls enclose the current
 * element. An element takes its order number before its children are visited, so a parent has a
 * lower number than what lies in it.
 */
#include "toolkit/testing/screen_parts.h"

#include <string_view>

#include "toolkit/material/buttons.h"
#include "toolkit/material/navigator.h"
#include "toolkit/rendering/render_basic.h"
#include "toolkit/rendering/render_editable.h"
#include "toolkit/rendering/render_rich_text.h"
#include "toolkit/rendering/render_viewport.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What the walk down the tree carries: the clips around, whether hits reach here, the innermost
// label and the control being walked through.
struct Context {
  Rect visible{-1e9, -1e9, 2e9, 2e9};
  bool hit = true;
  std::string label;
  int control = -1;
};

RenderBox* laidOut(const Element& e) {
  RenderBox* box = e.renderObject();
  return box && box->hasSize() ? box : nullptr;
}

// Searches depth first for a plain paragraph with text. An empty paragraph does not end the
// search, and rich paragraphs are not looked at.
std::string firstText(const RenderBox& box) {
  if (auto* p = dynamic_cast<const RenderParagraph*>(&box)) return p->text;
  for (const RenderBox* child : box.children()) {
    std::string found = firstText(*child);
    if (!found.empty()) return found;
  }
  return {};
}

class ScreenWalk {
 public:
  ScreenParts parts;

  void walk(Element& e, Context at) {
    const int order = next_++;
    // These three end the walk at their element: the inside of a floating button, barrier or icon
    // must not count again as controls or content. They claim the element even when they record
    // nothing, and its order number stays used.
    if (tookFloatingButton(e, at, order) || tookBarrier(e, order) || tookIcon(e, at)) return;
    takeLabels(e, at);
    int opened = -1;
    if (auto* owner = dynamic_cast<RenderObjectElement*>(&e)) {
      RenderBox* box = laidOut(*owner);
      if (box == nullptr) return;
      if (auto* opacity = dynamic_cast<RenderOpacity*>(box); opacity && opacity->opacity <= 0) return;
      // Once off, hit stays off for the whole subtree, so no control opens in it. Its texts still
      // count for a control opened further up.
      if (auto* ignore = dynamic_cast<RenderIgnorePointer*>(box); ignore && (ignore->ignoring || ignore->absorbing)) {
        at.hit = false;
      }
      if (dynamic_cast<RenderClip*>(box) || dynamic_cast<RenderViewport*>(box) || dynamic_cast<RenderEditable*>(box)) {
        at.visible = at.visible.intersect(box->globalRect());
      }
      opened = openControl(*box, at, order);
      showContent(*box, at);
    }
    e.visitChildren([&](Element& child) {
      if (e.isChildOnstage(child)) walk(child, at);
    });
    if (opened >= 0) closeControl(opened);
  }

 private:
  bool tookFloatingButton(const Element& e, const Context& at, int order) {
    auto* fab = dynamic_cast<const FloatingActionButton*>(&e.widget());
    if (fab == nullptr) return false;
    RenderBox* box = laidOut(e);
    if (box == nullptr || !at.hit) return true;
    FloatingButton f{box->globalRect().intersect(at.visible), {}, order};
    const std::string text = firstText(*box);
    if (!fab->options.tooltip.empty()) {
      f.label = quoted(fab->options.tooltip);
    } else if (!text.empty()) {
      f.label = quoted(text);
    } else if (fab->options.icon) {
      f.label = "with the icon " + quoted(fab->options.icon->name);
    }
    parts.floatingButtons.push_back(f);
    // Marks the outer controls too, not just the innermost, since the button lies in each control
    // still open.
    for (int i : open_) parts.controls[std::size_t(i)].aroundFloating = true;
    return true;
  }

  bool tookBarrier(const Element& e, int order) {
    auto* barrier = dynamic_cast<const ModalBarrier*>(&e.widget());
    if (barrier == nullptr) return false;
    RenderBox* box = laidOut(e);
    if (box && barrier->color.alpha() > 0) parts.barriers.push_back({box->globalRect(), order});
    return true;
  }

  bool tookIcon(const Element& e, const Context& at) {
    auto* icon = dynamic_cast<const Icon*>(&e.widget());
    if (icon == nullptr) return false;
    if (RenderBox* box = laidOut(e)) {
      show(at, box->globalRect(), icon->icon.name.empty() ? "an icon" : "the icon " + quoted(icon->icon.name));
    }
    return true;
  }

  // An inner label replaces an outer one, so a control gets the nearest label above it. An empty
  // label leaves the outer one in force.
  void takeLabels(const Element& e, Context& at) {
    if (auto* s = dynamic_cast<const Semantics*>(&e.widget())) {
      if (!s->options.label.empty()) at.label = s->options.label;
      RenderBox* box = laidOut(e);
      if (s->options.enabled == false && box) parts.inactive.push_back(box->globalRect().intersect(at.visible));
    }
    if (auto* t = dynamic_cast<const Tooltip*>(&e.widget()); t && !t->message.empty()) at.label = t->message;
  }

  // A box that answers taps starts a control; its index, or -1.
  int openControl(const RenderBox& box, Context& at, int order) {
    auto* listener = dynamic_cast<const RenderPointerListener*>(&box);
    if (listener == nullptr || !at.hit || !listener->gestures.hasTap()) return -1;
    ScreenControl c;
    c.parent = at.control;
    c.label = at.label;
    c.hitBox = box.globalRect().intersect(at.visible);
    c.order = order;
    parts.controls.push_back(c);
    // Kept as an index, because a later push_back may move the vector's elements.
    at.control = int(parts.controls.size()) - 1;
    // The label is used up here, or a control nested in this one without a label of its own would
    // be named after it.
    at.label.clear();
    open_.push_back(at.control);
    return at.control;
  }

  // Named by its label, else by its first text.
  void closeControl(int index) {
    open_.pop_back();
    ScreenControl& c = parts.controls[std::size_t(index)];
    if (!c.label.empty()) {
      c.label = quoted(c.label);
      return;
    }
    // Entries are in walk order, so the first match is the first visible text. Taking the 9
    // characters of kText off the text "Delete" leaves the name already quoted. Without a text the
    // label stays empty.
    for (const ControlBoxes::Shown& s : c.shown) {
      if (s.what.rfind(kText, 0) == 0) {
        c.label = s.what.substr(std::string_view(kText).size());
        return;
      }
    }
  }

  void showContent(const RenderBox& box, const Context& at) {
    const Rect global = box.globalRect();
    if (auto* paragraph = dynamic_cast<const RenderParagraph*>(&box)) {
      const TextLayout& layout = paragraph->textLayout();
      // One box per line, as wide as that line, so the blank space beside a short line is not
      // taken for ink.
      for (const TextLine& line : layout.lines) {
        show(at, Rect{global.left + line.left, global.top + line.top, line.width, layout.lineHeight},
             kText + quoted(paragraph->text));
      }
    } else if (auto* rich = dynamic_cast<const RenderRichParagraph*>(&box)) {
      show(at, global, kText + quoted(rich->plainText()));
    } else if (dynamic_cast<const RenderEditable*>(&box)) {
      show(at, global, "its text field");
    } else if (dynamic_cast<const RenderImage*>(&box)) {
      show(at, global, "an image");
    } else if (auto* painted = dynamic_cast<const RenderCustomPaint*>(&box); painted && painted->painter) {
      show(at, global, "a drawing");
    }
  }

  // Content goes to the innermost control alone, and content outside controls is dropped. What the
  // clips leave without width or height is not listed, so it cannot name a control either.
  void show(const Context& at, const Rect& box, std::string what) {
    if (at.control < 0) return;
    const Rect seen = box.intersect(at.visible);
    if (seen.width > 0 && seen.height > 0) parts.controls[std::size_t(at.control)].shown.push_back({seen, std::move(what)});
  }

  static constexpr const char* kText = "the text ";
  int next_ = 0;
  std::vector<int> open_;  // the controls being walked through
};

}  // namespace

ScreenParts readScreen(Element& root) {
  ScreenWalk walk;
  walk.walk(root, {});
  return std::move(walk.parts);
}

}  // namespace toolkit
