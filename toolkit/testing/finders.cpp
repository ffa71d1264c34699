/*
 * Evaluates finders over the element tree by gathering candidates, filtering them with a predicate
 * and then picking one by index if asked. Candidates are the whole tree from the root unless the
 * finder has a scope. The factories below supply the predicates, while the descendant and ancestor
 * finders supply a scope that first evaluates another finder. Nothing is searched until evaluate
 * runs, so a finder can be used again after the tree changes.
 */
#include "toolkit/testing/finders.h"

#include "toolkit/material/selectable_text.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/rich_text.h"

namespace toolkit {

namespace {

void walk(Element& e, bool skipOffstage, const std::function<void(Element&)>& visit) {
  // Visiting the element before its children puts matches in tree order, parents first, which is
  // what an index counts in.
  visit(e);
  e.visitChildren([&](Element& child) {
    // Returning here leaves out the offstage child's whole subtree, not just the child.
    if (skipOffstage && !e.isChildOnstage(child)) return;
    walk(child, skipOffstage, visit);
  });
}

std::vector<Element*> all(Element& root, bool skipOffstage) {
  std::vector<Element*> out;
  walk(root, skipOffstage, [&](Element& e) { out.push_back(&e); });
  return out;
}

std::string textOfWidget(const Element& e) {
  if (auto* t = dynamic_cast<const Text*>(&e.widget())) return t->data;
  if (auto* r = dynamic_cast<const RichText*>(&e.widget())) return r->plainText();
  if (auto* t = dynamic_cast<const SelectableText*>(&e.widget())) return t->text;
  // An editable text's current contents live in its state's controller, so they are read through
  // the element rather than the widget.
  if (auto* s = dynamic_cast<const StatefulElement*>(&e)) {
    if (auto* st = dynamic_cast<const EditableTextState*>(&s->state())) return st->controller().text();
  }
  return {};
}

// Tells an empty text from an element that has no text, since textOfWidget gives an empty string
// for both.
bool isTextWidget(const Element& e) {
  if (dynamic_cast<const Text*>(&e.widget()) || dynamic_cast<const RichText*>(&e.widget())) return true;
  if (dynamic_cast<const SelectableText*>(&e.widget())) return true;
  return dynamic_cast<const EditableText*>(&e.widget()) != nullptr;
}

}  // namespace

std::vector<Element*> Finder::evaluate(Element& root) const {
  std::vector<Element*> candidates = scope ? scope(root, skipOffstage) : all(root, skipOffstage);
  std::vector<Element*> found;
  for (Element* e : candidates) {
    if (matches(*e)) found.push_back(e);
  }
  if (index) {
    // Negative indexes count from the end: of 3 matches, -1 picks number 2, while -4 becomes -1
    // and yields an empty result.
    int i = *index < 0 ? int(found.size()) + *index : *index;
    if (i < 0 || i >= int(found.size())) return {};
    return {found[std::size_t(i)]};
  }
  return found;
}

namespace find {

Finder text(std::string text) {
  return {[text](const Element& e) { return isTextWidget(e) && textOfWidget(e) == text; }, "text \"" + text + "\""};
}

Finder textContaining(std::string part) {
  return {[part](const Element& e) { return isTextWidget(e) && textOfWidget(e).find(part) != std::string::npos; },
          "text containing \"" + part + "\""};
}

Finder byKey(Key key) {
  // An empty key matches nothing, not even widgets whose own key is empty.
  return {[key](const Element& e) { return !key.empty() && e.widget().key == key; }, "key " + key.value()};
}

Finder byIcon(IconData icon) {
  return {[icon](const Element& e) {
            auto* w = dynamic_cast<const Icon*>(&e.widget());
            // The same code point can be a different glyph in another font, so both must agree.
            // The name serves only the description.
            return w && w->icon.codePoint == icon.codePoint && w->icon.fontFamily == icon.fontFamily;
          },
          "icon " + icon.name};
}

Finder byTooltip(std::string message) {
  return {[message](const Element& e) {
            auto* w = dynamic_cast<const Tooltip*>(&e.widget());
            return w && w->message == message;
          },
          "tooltip \"" + message + "\""};
}

Finder byWidgetPredicate(std::function<bool(const Widget&)> predicate, std::string description) {
  return {[predicate](const Element& e) { return predicate(e.widget()); }, std::move(description)};
}

Finder descendant(Finder of, Finder matching) {
  // The copy keeps the predicate and index of `matching`, so an index counts among the elements
  // the new scope yields.
  Finder f = matching;
  f.description = matching.description + " below " + of.description;
  f.scope = [of](Element& root, bool skipOffstage) {
    std::vector<Element*> out;
    // `of` is evaluated with its own offstage setting, and the flag passed in governs only the
    // walk below its matches.
    for (Element* top : of.evaluate(root)) {
      top->visitChildren([&](Element& child) {
        if (skipOffstage && !top->isChildOnstage(child)) return;
        walk(child, skipOffstage, [&](Element& e) { out.push_back(&e); });
      });
    }
    return out;
  };
  return f;
}

Finder ancestor(Finder of, Finder matching) {
  Finder f = matching;
  f.description = matching.description + " above " + of.description;
  f.scope = [of](Element& root, bool) {
    std::vector<Element*> out;
    for (Element* bottom : of.evaluate(root)) {
      // Parents are added nearest first, so for a single match of `of` the first result is the
      // closest one. The climb ends at the top of the tree, even above `root`.
      for (Element* e = bottom->parent(); e; e = e->parent()) out.push_back(e);
    }
    return out;
  };
  return f;
}

}  // namespace find
}  // namespace toolkit
