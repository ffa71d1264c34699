#pragma once

// Tells when the laid-out size of its child changes (a window resized, a parent that gave more
// room), after the frame in which it changed, also when nothing was rebuilt.

#include <functional>

#include "toolkit/widgets/basic.h"

namespace toolkit {

// Sized like its child; calls `onLayout` with its size at the end of every layout.
class RenderSizeWatch : public RenderBox {
 public:
  std::function<void(Size)> onLayout;

 protected:
  Size performLayout(const BoxConstraints& constraints) override;
};

// `onSizeChanged` runs after the frame whose layout gave the child a size other than the one
// last reported (the first layout included); the callback may set state.
class SizeChangedListener : public StatefulWidget {
 public:
  SizeChangedListener(std::function<void(Size)> onSizeChanged, WidgetRef child, Key key = {})
      : StatefulWidget(std::move(key)), onSizeChanged(std::move(onSizeChanged)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::function<void(Size)> onSizeChanged;
  WidgetRef child;
};

}  // namespace toolkit
