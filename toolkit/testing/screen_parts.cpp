#include "toolkit/testing/screen_parts.h"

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


class ScreenWalk {
 public:
  ScreenParts parts;

  void walk(Element& e, Context at) {
    const int order = next_++;
    const Widget& w = e.widget();
    if (auto* fab = dynamic_cast<const FloatingActionButton*>(&w)) {
      RenderBox* box = e.renderObject();
      if (box && box->hasSize() && at.hit) {
        FloatingButton f{box->globalRect().intersect(at.visible), quoted(fab->options.tooltip), order};
        if (fab->options.tooltip.empty()) f.label = firstText(*box).empty() ? "" : quoted(firstText(*box));
        if (f.label.empty() && fab->options.icon) f.label = "with the icon " + quoted(fab->options.icon->name);
        parts.floatingButtons.push_back(f);
        for (int i : open_) parts.controls[std::size_t(i)].aroundFloating = true;
      }
      return;
    }
    if (auto* barrier = dynamic_cast<const ModalBarrier*>(&w)) {
      RenderBox* box = e.renderObject();
      if (box && box->hasSize() && barrier->color.alpha() > 0) parts.barriers.push_back({box->globalRect(), order});
      return;
    }
    if (auto* s = dynamic_cast<const Semantics*>(&w)) {
      if (!s->options.label.empty()) at.label = s->options.label;
      RenderBox* box = e.renderObject();
      if (s->options.enabled == false && box && box->hasSize()) parts.inactive.push_back(box->globalRect().intersect(at.visible));
    }
    if (auto* t = dynamic_cast<const Tooltip*>(&w); t && !t->message.empty()) at.label = t->message;
    if (auto* icon = dynamic_cast<const Icon*>(&w)) {
      RenderBox* box = e.renderObject();
      if (box && box->hasSize()) {
        show(at, box->globalRect(), icon->icon.name.empty() ? "an icon" : "the icon " + quoted(icon->icon.name));
      }
      return;
    }
    bool opened = false;
    if (auto* owner = dynamic_cast<RenderObjectElement*>(&e)) {
      RenderBox* box = owner->renderObject();
      if (box == nullptr || !box->hasSize()) return;
      if (auto* opacity = dynamic_cast<RenderOpacity*>(box); opacity && opacity->opacity <= 0) return;
      if (auto* ignore = dynamic_cast<RenderIgnorePointer*>(box); ignore && (ignore->ignoring || ignore->absorbing)) {
        at.hit = false;
      }
      const Rect global = box->globalRect();
      if (dynamic_cast<RenderClip*>(box) || dynamic_cast<RenderViewport*>(box) || dynamic_cast<RenderEditable*>(box)) {
        at.visible = at.visible.intersect(global);
      }
      if (auto* listener = dynamic_cast<RenderPointerListener*>(box); listener && at.hit) {
        const GestureCallbacks& g = listener->gestures;
        if (g.hasTap()) {
          ScreenControl c;
          c.parent = at.control;
          c.label = at.label;
          c.hitBox = global.intersect(at.visible);
          c.order = order;
          parts.controls.push_back(c);
          at.control = int(parts.controls.size()) - 1;
          at.label.clear();
          open_.push_back(at.control);
          opened = true;
        }
      }
      if (auto* paragraph = dynamic_cast<RenderParagraph*>(box)) {
        const TextLayout& layout = paragraph->textLayout();
        for (const TextLine& line : layout.lines) {
          show(at, Rect{global.left + line.left, global.top + line.top, line.width, layout.lineHeight},
               "the text " + quoted(paragraph->text));
        }
      } else if (auto* rich = dynamic_cast<RenderRichParagraph*>(box)) {
        show(at, global, "the text " + quoted(rich->plainText()));
      } else if (dynamic_cast<RenderEditable*>(box)) {
        show(at, global, "its text field");
      } else if (dynamic_cast<RenderImage*>(box)) {
        show(at, global, "an image");
      } else if (auto* painted = dynamic_cast<RenderCustomPaint*>(box); painted && painted->painter) {
        show(at, global, "a drawing");
      }
    }
    e.visitChildren([&](Element& child) {
      if (e.isChildOnstage(child)) walk(child, at);
    });
    if (opened) {
      open_.pop_back();
      ScreenControl& c = parts.controls[std::size_t(at.control)];
      if (c.label.empty()) {
        for (const ControlBoxes::Shown& s : c.shown) {
          if (s.what.rfind("the text ", 0) == 0) {
            c.label = s.what.substr(9);
            break;
          }
        }
      } else {
        c.label = quoted(c.label);
      }
    }
  }

 private:
  void show(const Context& at, const Rect& box, std::string what) {
    if (at.control < 0) return;
    const Rect seen = box.intersect(at.visible);
    if (seen.width > 0 && seen.height > 0) parts.controls[std::size_t(at.control)].shown.push_back({seen, std::move(what)});
  }
  static std::string firstText(RenderBox& box) {
    if (auto* p = dynamic_cast<RenderParagraph*>(&box)) return p->text;
    for (RenderBox* child : box.children()) {
      std::string found = firstText(*child);
      if (!found.empty()) return found;
    }
    return {};
  }

  int next_ = 0;
  std::vector<int> open_;
};

}  // namespace

ScreenParts readScreen(Element& root) {
  ScreenWalk walk;
  walk.walk(root, {});
  return std::move(walk.parts);
}

}  // namespace toolkit
