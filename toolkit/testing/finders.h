#pragma once

#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "toolkit/widgets/basic.h"

namespace toolkit {

// Selects elements of the tree. Offstage ones (hidden children of an IndexedStack) are skipped
// unless skipOffstage is false.
struct Finder {
  std::function<bool(const Element&)> matches;
  std::string description;
  bool skipOffstage = true;
  std::optional<int> index;  // pick one of the matches
  std::function<std::vector<Element*>(Element& root, bool skipOffstage)> scope;  // default: the whole tree

  std::vector<Element*> evaluate(Element& root) const;
  Finder first() const { return at(0); }
  Finder last() const { return at(-1); }
  Finder at(int i) const {
    Finder f = *this;
    f.index = i;
    return f;
  }
  Finder includingOffstage() const {
    Finder f = *this;
    f.skipOffstage = false;
    return f;
  }
};

namespace find {
Finder text(std::string text);
Finder textContaining(std::string part);
Finder byKey(Key key);
Finder byIcon(IconData icon);
Finder byTooltip(std::string message);
Finder byWidgetPredicate(std::function<bool(const Widget&)> predicate, std::string description = "predicate");
template <class W>
Finder byType() {
  return byWidgetPredicate([](const Widget& w) { return typeid(w) == typeid(W); }, typeid(W).name());
}
// Matches of `matching` below (not at) a match of `of`.
Finder descendant(Finder of, Finder matching);
Finder ancestor(Finder of, Finder matching);
}  // namespace find

}  // namespace toolkit
