#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/widgets/basic.h"

namespace toolkit {

struct SwitchOptions {
  bool value = false;
  std::function<void(bool)> onChanged;  // none: disabled
  std::optional<Color> activeColor;
  bool adaptive = false;  // the platform's own look where it has one
  Key key;
};

class Switch : public StatelessWidget {
 public:
  explicit Switch(SwitchOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  SwitchOptions options;
};

struct CheckboxOptions {
  std::optional<bool> value = false;  // none: the mixed state
  std::function<void(std::optional<bool>)> onChanged;
  double inset = 11;  // around the 18-wide box: the tap target (a list tile's whole row is one)
  Key key;
};

class Checkbox : public StatelessWidget {
 public:
  explicit Checkbox(CheckboxOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  CheckboxOptions options;
};

template <class T>
struct RadioOptions {
  T value;
  std::optional<T> groupValue;
  std::function<void(T)> onChanged;
  Key key;
};

// Drawn selected when value equals groupValue; a tap reports its value.
template <class T>
class Radio : public StatelessWidget {
 public:
  explicit Radio(RadioOptions<T> o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  RadioOptions<T> options;
};

WidgetRef radioMark(BuildContext& context, bool selected, std::function<void()> onTap);

template <class T>
WidgetRef Radio<T>::build(BuildContext& context) const {
  bool selected = options.groupValue && *options.groupValue == options.value;
  std::function<void()> tap;
  if (options.onChanged) tap = [f = options.onChanged, v = options.value] { f(v); };
  return radioMark(context, selected, std::move(tap));
}

}  // namespace toolkit
