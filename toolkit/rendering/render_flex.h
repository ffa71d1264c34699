#pragma once

#include "toolkit/rendering/render_box.h"

namespace toolkit {

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch };
enum class MainAxisSize { min, max };

// Row and Column. Children with a flex share the space left by the others.
class RenderFlex : public RenderBox {
 public:
  Axis direction = Axis::horizontal;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  double spacing = 0;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

enum class StackFit { loose, expand };

// Children on top of each other; positioned ones by their sides, the others by `alignment`.
class RenderStack : public RenderBox {
 public:
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// Lays out all children (they keep their state) but shows and hits only the one at `index`.
class RenderIndexedStack : public RenderStack {
 public:
  int index = 0;
  bool isChildVisible(const RenderBox* child) const override;
};

enum class WrapAlignment { start, end, center, spaceBetween };

// Children in runs along `direction`, a new run when the next child does not fit.
class RenderWrap : public RenderBox {
 public:
  Axis direction = Axis::horizontal;
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

}  // namespace toolkit
