/*
 * Sizes and places the children of linear, stacked and wrapping containers. Each layout measures
 * children under derived constraints, settles its own size within the incoming constraints, and
 * writes offsets into each placed child's parentData. The linear and wrapping layouts work in main
 * and cross terms and turn these into x and y through axisConstraints and axisOffset. Offsets that
 * depend on the final size are computed only after constrain has fixed it.
 */
#include "toolkit/rendering/render_flex.h"

#include <vector>

namespace toolkit {

namespace {

BoxConstraints axisConstraints(Axis axis, double minMain, double maxMain, double minCross, double maxCross) {
  return axis == Axis::horizontal ? BoxConstraints{minMain, maxMain, minCross, maxCross}
                                  : BoxConstraints{minCross, maxCross, minMain, maxMain};
}

Offset axisOffset(Axis axis, double main, double cross) {
  return axis == Axis::horizontal ? Offset{main, cross} : Offset{cross, main};
}

}  // namespace

// Children without flex are measured first, since the flexible ones divide what is left. With
// maxMain 300, spacing 10, three children and one fixed at 100, gaps is 20 and free is 180; flex
// values 1 and 2 then get shares of 60 and 120.
Size RenderFlex::performLayout(const BoxConstraints& constraints) {
  Axis axis = direction;
  double maxMain = axis == Axis::horizontal ? constraints.maxWidth : constraints.maxHeight;
  double maxCross = axis == Axis::horizontal ? constraints.maxHeight : constraints.maxWidth;
  double minCross = axis == Axis::horizontal ? constraints.minHeight : constraints.minWidth;
  bool stretch = crossAxisAlignment == CrossAxisAlignment::stretch;
  const auto& kids = children();
  double gaps = kids.empty() ? 0 : spacing * double(kids.size() - 1);

  double allocated = 0, crossSize = 0;
  int totalFlex = 0;
  for (RenderBox* c : kids) {
    if (c->parentData.flex > 0) {
      totalFlex += c->parentData.flex;
      continue;
    }
    // The main axis is unbounded here, so a child takes its natural length even if the total
    // passes maxMain.
    c->layout(axisConstraints(axis, 0, kInfinity, stretch ? maxCross : 0, maxCross));
    allocated += c->size().along(axis);
    crossSize = std::max(crossSize, c->size().across(axis));
  }
  // An unbounded main axis has no leftover to divide; flexible children then get an infinite share
  // with a zero minimum and choose their own length.
  double free = maxMain < kInfinity ? std::max(0.0, maxMain - allocated - gaps) : 0;
  if (totalFlex > 0) {
    double perFlex = free / totalFlex;
    for (RenderBox* c : kids) {
      int flex = c->parentData.flex;
      if (flex <= 0) continue;
      double share = maxMain < kInfinity ? perFlex * flex : kInfinity;
      c->layout(axisConstraints(axis, c->parentData.tightFit && share < kInfinity ? share : 0, share,
                                stretch ? maxCross : 0, maxCross));
      // Adds the length actually taken, not the share. What a loosely fitted child leaves unused
      // goes to the alignment below.
      allocated += c->size().along(axis);
      crossSize = std::max(crossSize, c->size().across(axis));
    }
  }
  double used = allocated + gaps;
  double mainSize = mainAxisSize == MainAxisSize::max && maxMain < kInfinity ? maxMain : used;
  Size size = constraints.constrain(Size::fromAxes(axis, mainSize, std::max(crossSize, minCross)));
  // Read back because constrain may have changed the length, and alignment must use the final one.
  mainSize = size.along(axis);
  double cross = size.across(axis);

  // Clamped at zero, so when the children are too long they start at 0 and run past the end,
  // whatever the alignment.
  double remaining = std::max(0.0, mainSize - used);
  double lead = 0, between = spacing;
  std::size_t n = kids.size();
  // With 60 remaining and three children, spaceBetween adds 30 to each gap, spaceAround leads with
  // 10 and adds 20, and spaceEvenly leads with 15 and adds 15. These come on top of spacing, which
  // used already counts.
  switch (mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: lead = remaining; break;
    case MainAxisAlignment::center: lead = remaining / 2; break;
    // A single child has no gap to widen and stays at the start.
    case MainAxisAlignment::spaceBetween: between += n > 1 ? remaining / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
      lead = n ? remaining / double(n) / 2 : 0;
      between += n ? remaining / double(n) : 0;
      break;
    case MainAxisAlignment::spaceEvenly:
      lead = remaining / double(n + 1);
      between += remaining / double(n + 1);
      break;
  }
  double pos = lead;
  for (RenderBox* c : kids) {
    double childCross = c->size().across(axis);
    double crossPos = 0;
    if (crossAxisAlignment == CrossAxisAlignment::end) crossPos = cross - childCross;
    if (crossAxisAlignment == CrossAxisAlignment::center) crossPos = (cross - childCross) / 2;
    c->parentData.offset = axisOffset(axis, pos, crossPos);
    pos += c->size().along(axis) + between;
  }
  return size;
}

// Children that are not positioned decide the size, so they are laid out first. Positioned ones
// need the final size for their sides and follow in the second loop, without affecting it.
Size RenderStack::performLayout(const BoxConstraints& constraints) {
  BoxConstraints inner = fit == StackFit::expand ? BoxConstraints::tight(constraints.biggest()) : constraints.loosen();
  bool anyPlain = false;
  double w = constraints.minWidth, h = constraints.minHeight;
  for (RenderBox* c : children()) {
    if (c->parentData.isPositioned()) continue;
    anyPlain = true;
    c->layout(inner);
    w = std::max(w, c->size().width);
    h = std::max(h, c->size().height);
  }
  // With no unpositioned child to measure, the stack takes the largest size allowed.
  Size size = anyPlain ? constraints.constrain({w, h}) : constraints.biggest();
  for (RenderBox* c : children()) {
    const ParentData& pd = c->parentData;
    if (!pd.isPositioned()) {
      c->parentData.offset = alignment.inscribe(size, c->size());
      continue;
    }
    BoxConstraints cc;
    if (pd.left && pd.right) {
      // Opposite sides fix the extent and take precedence over an explicit width; sides that
      // overlap give 0 rather than a negative width.
      cc.minWidth = cc.maxWidth = std::max(0.0, size.width - *pd.left - *pd.right);
    } else if (pd.width) {
      cc.minWidth = cc.maxWidth = *pd.width;
    }
    if (pd.top && pd.bottom) {
      cc.minHeight = cc.maxHeight = std::max(0.0, size.height - *pd.top - *pd.bottom);
    } else if (pd.height) {
      cc.minHeight = cc.maxHeight = *pd.height;
    }
    c->layout(cc);
    Offset aligned = alignment.inscribe(size, c->size());
    // The left side wins over the right. In a width of 200, a child 50 wide with right at 10 gets
    // x = 140; with neither side set, the alignment decides.
    double x = pd.left ? *pd.left : pd.right ? size.width - *pd.right - c->size().width : aligned.dx;
    double y = pd.top ? *pd.top : pd.bottom ? size.height - *pd.bottom - c->size().height : aligned.dy;
    c->parentData.offset = {x, y};
  }
  return size;
}

bool RenderIndexedStack::isChildVisible(const RenderBox* child) const {
  const auto& kids = children();
  // An index out of range matches no child, so nothing is visible; the bounds are tested before
  // kids is indexed.
  return index >= 0 && std::size_t(index) < kids.size() && kids[std::size_t(index)] == child;
}

Size RenderWrap::performLayout(const BoxConstraints& constraints) {
  Axis axis = direction;
  double maxMain = axis == Axis::horizontal ? constraints.maxWidth : constraints.maxHeight;
  struct Run {
    std::vector<RenderBox*> kids;
    double main = 0;
    double cross = 0;
  };
  // Starting with one run keeps runs.back() valid for the first child.
  std::vector<Run> runs(1);
  BoxConstraints childC = axis == Axis::horizontal ? BoxConstraints{0, constraints.maxWidth, 0, kInfinity}
                                                   : BoxConstraints{0, kInfinity, 0, constraints.maxHeight};
  for (RenderBox* c : children()) {
    c->layout(childC);
    double m = c->size().along(axis);
    Run* run = &runs.back();
    // With maxMain 100, spacing 10 and children 40 long, two fill 90 and the third would reach
    // 140, so it opens a new run. The check for an empty run lets an overlong child stand alone
    // without leaving an empty run before it.
    if (!run->kids.empty() && run->main + spacing + m > maxMain) {
      runs.emplace_back();
      run = &runs.back();
    }
    run->main += (run->kids.empty() ? 0 : spacing) + m;
    run->cross = std::max(run->cross, c->size().across(axis));
    run->kids.push_back(c);
  }
  double mainSize = 0, crossSize = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    mainSize = std::max(mainSize, runs[i].main);
    crossSize += runs[i].cross + (i ? runSpacing : 0);
  }
  if (children().empty()) crossSize = 0;
  Size size = constraints.constrain(Size::fromAxes(axis, mainSize, crossSize));
  double crossPos = 0;
  for (const Run& run : runs) {
    // The free space is worked out for each run, so short runs are aligned independently of the
    // longest one.
    double free = std::max(0.0, size.along(axis) - run.main);
    double pos = 0, between = spacing;
    if (alignment == WrapAlignment::end) pos = free;
    if (alignment == WrapAlignment::center) pos = free / 2;
    if (alignment == WrapAlignment::spaceBetween && run.kids.size() > 1) between += free / double(run.kids.size() - 1);
    for (RenderBox* c : run.kids) {
      c->parentData.offset = axisOffset(axis, pos, crossPos);
      pos += c->size().along(axis) + between;
    }
    crossPos += run.cross + runSpacing;
  }
  return size;
}

}  // namespace toolkit
