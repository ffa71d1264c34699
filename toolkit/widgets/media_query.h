/*
 * Hands window size, insets, scale factors and brightness down the tree as one inherited value,
 * which descendants read through MediaQuery::of.
 */
#pragma once

#include "toolkit/rendering/geometry.h"
#include "toolkit/widgets/framework.h"

namespace toolkit {

enum class Brightness { light, dark };

struct MediaQueryData {
  Size size{800, 600};
  EdgeInsets padding;  // safe-area insets
  double devicePixelRatio = 1;
  double textScaleFactor = 1;
  Brightness platformBrightness = Brightness::light;
  bool operator==(const MediaQueryData&) const = default;
};

class MediaQuery : public InheritedValue<MediaQueryData> {
 public:
  MediaQuery(MediaQueryData data, WidgetRef child) : InheritedValue(std::move(data), std::move(child)) {}
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<InheritedValueElement<MediaQueryData>>();
  }
  // Returns a copy. With no MediaQuery above, the caller gets the defaults (800 by 600, both
  // scales 1, light) rather than an error.
  static MediaQueryData of(BuildContext& context) {
    const MediaQueryData* d = InheritedValue<MediaQueryData>::maybeOf(context);
    return d ? *d : MediaQueryData{};
  }
};

}  // namespace toolkit
