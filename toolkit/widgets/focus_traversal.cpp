/*
 * Works out where a Tab or arrow key should take the focus, without moving it. A collector first
 * flattens the reachable part of the element tree into entries, each with the groups around it and
 * the entry that stands for it in each group. A traversal object then searches that list, by order
 * for Tab and by geometry for arrows. The indices refer to this one list, so both objects live for
 * a single search. The groups around the chosen node record it before it is returned, which lets a
 * later Tab come back to the same member.
 */
#include "toolkit/widgets/focus_traversal.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "toolkit/widgets/focusable.h"

namespace toolkit {

namespace {

// Stands for "no entry" wherever an index is expected, since 0 is a valid one.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// A group around an entry, and which of the group's members holds the entry.
struct GroupPlace {
  FocusGroupElement* group;
  size_t member;
};

struct Entry {
  FocusElement* element;
  FocusNode* node;
  std::vector<GroupPlace> groups;  // outermost first
};

// Every Focus the keyboard can reach, in tree order.
class Collector {
 public:
  std::vector<Entry> entries;

  void visit(Element& element) {
    if (auto* group = dynamic_cast<FocusGroupElement*>(&element)) {
      chain_.push_back({group, kNone});
      visitChildren(element);
      chain_.pop_back();
      return;
    }
    // The outermost Focus inside a group is its member, and a Focus nested in that one belongs to
    // the same member. In a group holding A (with B inside) and C, at indices 0, 1 and 2, the
    // entries record members 0, 0 and 2.
    if (auto* focus = dynamic_cast<FocusElement*>(&element)) {
      const size_t index = entries.size();
      std::vector<size_t> claimed;
      for (size_t k = 0; k < chain_.size(); ++k) {
        if (chain_[k].member == kNone) {
          chain_[k].member = index;
          claimed.push_back(k);
        }
      }
      // The chain is copied after claiming, so the entry's own index is already in it.
      entries.push_back({focus, &focus->node(), chain_});
      visitChildren(element);
      // Only the groups claimed here are released, so that the next sibling can become a member in
      // its turn.
      for (size_t k : claimed) chain_[k].member = kNone;
      return;
    }
    visitChildren(element);
  }

 private:
  void visitChildren(Element& parent) {
    // A child its parent closes to the keyboard is skipped with its whole subtree.
    parent.visitChildren([this, &parent](Element& child) {
      if (parent.isChildTraversable(child)) visit(child);
    });
  }
  std::vector<GroupPlace> chain_;
};

const GroupPlace* placeIn(const Entry& entry, const FocusGroupElement* group) {
  for (const GroupPlace& place : entry.groups) {
    if (place.group == group) return &place;
  }
  return nullptr;
}

class Traversal {
 public:
  // If the starting node is null or not among the entries, from_ stays kNone: Tab then starts at
  // an end of the list and arrows find nothing.
  Traversal(std::vector<Entry> entries, const FocusNode* from) : entries_(std::move(entries)) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].node == from) from_ = i;
    }
  }

  // With four entries, forward from 3 gives (3 + 1) % 4 = 0 and backward from 0 gives (0 + 4 - 1)
  // % 4 = 3. The last step lands on the start itself, so a lone stop is its own target.
  size_t tabTarget(bool forward) {
    const size_t n = entries_.size();
    for (size_t step = 1; step <= n; ++step) {
      size_t i;
      if (from_ == kNone) {
        i = forward ? step - 1 : n - step;
      } else {
        i = forward ? (from_ + step) % n : (from_ + n - step) % n;
      }
      if (isStop(i)) return i;
    }
    return kNone;
  }

  size_t arrowTarget(TraversalDirection direction) const {
    if (from_ == kNone) return kNone;
    const GroupPlace* place = nullptr;
    // Groups are listed outermost first, so the last match is the innermost arrow-key group.
    for (const GroupPlace& p : entries_[from_].groups) {
      if (p.group->options().arrowKeys) place = &p;
    }
    if (place == nullptr) return kNone;
    // Distances are measured from the member, not from a Focus nested inside it that may hold the
    // focus.
    const std::optional<Rect> source = rectOf(place->member);
    if (!source) return kNone;
    const bool horizontal = direction == TraversalDirection::left || direction == TraversalDirection::right;
    const double sign = direction == TraversalDirection::right || direction == TraversalDirection::down ? 1 : -1;
    size_t best = kNone;
    std::tuple<int, double, double> bestKey{};
    for (size_t j = 0; j < entries_.size(); ++j) {
      const GroupPlace* other = placeIn(entries_[j], place->group);
      // Leaves out entries outside the group, those nested within a member, the starting member
      // and disabled ones.
      if (other == nullptr || other->member != j || j == place->member || !entries_[j].node->canTraverse()) continue;
      const std::optional<Rect> rect = rectOf(j);
      if (!rect) continue;
      const Offset from = source->center(), to = rect->center();
      const double along = sign * (horizontal ? to.dx - from.dx : to.dy - from.dy);
      // Drops members behind the start or level with it; the half unit absorbs small differences
      // in layout.
      if (along < 0.5) continue;
      const bool inLine = horizontal ? rect->top < source->bottom() && source->top < rect->bottom()
                                     : rect->left < source->right() && source->left < rect->right();
      const double across = std::abs(horizontal ? to.dy - from.dy : to.dx - from.dx);
      // Tuples compare left to right, so overlapping the start's row or column beats being near.
      // Going right, a member in the same row 100 away, (0, 100, 0), wins over one 40 away in
      // another row, (1, 40, 50).
      const std::tuple<int, double, double> key{inLine ? 0 : 1, along, across};
      if (best == kNone || key < bestKey) {
        best = j;
        bestKey = key;
      }
    }
    return best;
  }

  FocusNode* nodeAt(size_t i) const { return entries_[i].node; }

  // The groups around the new focus remember the member that holds it.
  void remember(size_t i) const {
    // Stores the member's node even when the focus lands on something nested in it, because
    // currentMember compares lastFocused with members.
    for (const GroupPlace& place : entries_[i].groups) place.group->lastFocused = entries_[place.member].node;
  }

 private:
  bool isStop(size_t i) {
    const Entry& entry = entries_[i];
    if (!entry.node->canTraverse()) return false;
    for (const GroupPlace& place : entry.groups) {
      // Each single-stop group around the entry has to agree. Entries nested in the current member
      // pass as well, as they share its index.
      if (place.group->options().singleTabStop && place.member != currentMember(place.group)) return false;
    }
    return true;
  }

  // Where Tab enters a single-stop group: the member holding the focus, else the one focused
  // last, else the selected one, else the first.
  size_t currentMember(FocusGroupElement* group) {
    // The answer is cached because the scan covers the whole list and isStop asks for it again at
    // each step; neither the entries nor from_ change during a search.
    auto known = current_.find(group);
    if (known != current_.end()) return known->second;
    size_t chosen = kNone;
    if (from_ != kNone) {
      if (const GroupPlace* place = placeIn(entries_[from_], group)) chosen = place->member;
    }
    std::vector<size_t> members;
    for (size_t j = 0; j < entries_.size(); ++j) {
      const GroupPlace* place = placeIn(entries_[j], group);
      if (place != nullptr && place->member == j && entries_[j].node->canTraverse()) members.push_back(j);
    }
    for (size_t j : members) {
      if (chosen == kNone && entries_[j].node == group->lastFocused) chosen = j;
    }
    for (size_t j : members) {
      if (chosen == kNone && entries_[j].element->options().selected) chosen = j;
    }
    if (chosen == kNone && !members.empty()) chosen = members.front();
    current_[group] = chosen;
    return chosen;
  }

  std::optional<Rect> rectOf(size_t i) const {
    RenderBox* box = entries_[i].element->renderObject();
    if (box == nullptr || !box->hasSize()) return std::nullopt;
    return box->globalRect();
  }

  std::vector<Entry> entries_;
  size_t from_ = kNone;
  std::map<FocusGroupElement*, size_t> current_;
};

}  // namespace

// Asks each ancestor about the child on the path below it, so one closed link anywhere makes the
// element unreachable. An unmounted element never is reachable.
bool isReachable(const Element& element) {
  if (!element.mounted()) return false;
  const Element* child = &element;
  for (const Element* parent = element.parent(); parent != nullptr; child = parent, parent = parent->parent()) {
    if (!parent->isChildTraversable(*child)) return false;
  }
  return true;
}

FocusNode* findFocusTarget(Element& root, const FocusNode* from, TraversalDirection direction) {
  Collector collector;
  collector.visit(root);
  if (collector.entries.empty()) return nullptr;
  Traversal traversal(std::move(collector.entries), from);
  size_t target = kNone;
  switch (direction) {
    case TraversalDirection::next: target = traversal.tabTarget(true); break;
    case TraversalDirection::previous: target = traversal.tabTarget(false); break;
    default: target = traversal.arrowTarget(direction); break;
  }
  if (target == kNone) return nullptr;
  traversal.remember(target);
  return traversal.nodeAt(target);
}

}  // namespace toolkit
