/*
 * Declares stateless widgets for progress, an avatar and a chip, whose look is worked out in build
 * from their stored settings and the theme around them.
 */
#pragma once

#include <optional>

#include "toolkit/widgets/basic.h"

namespace toolkit {

struct ProgressOptions {
  std::optional<double> value;  // none: indeterminate
  // The thickness of the ring in the circular form, the height of the bar in the linear one.
  double strokeWidth = 4;
  // Without a backgroundColor the circular form draws no track, while the linear one falls back to
  // a theme colour.
  std::optional<Color> color, backgroundColor;
  Key key;
};

class CircularProgressIndicator : public StatelessWidget {
 public:
  // The base reads the key before the options are moved, as bases are initialised first.
  explicit CircularProgressIndicator(ProgressOptions o = {}) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ProgressOptions options;
};

class LinearProgressIndicator : public StatelessWidget {
 public:
  explicit LinearProgressIndicator(ProgressOptions o = {}) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ProgressOptions options;
};

class CircleAvatar : public StatelessWidget {
 public:
  CircleAvatar(WidgetRef child, double radius = 20, std::optional<Color> backgroundColor = {})
      : child(std::move(child)), radius(radius), backgroundColor(backgroundColor) {}
  WidgetRef build(BuildContext& context) const override;
  WidgetRef child;
  double radius;
  std::optional<Color> backgroundColor;
};

struct ChipOptions {
  WidgetRef label;
  WidgetRef avatar;
  bool selected = false;
  // When empty, the chip is built without tap handling.
  std::function<void()> onPressed;
  Key key;
};

class Chip : public StatelessWidget {
 public:
  explicit Chip(ChipOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ChipOptions options;
};

}  // namespace toolkit
