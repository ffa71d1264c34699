/*
 * Describes list rows, a card and a divider as stateless widgets, mostly set up through one
 * options struct that the constructor takes by value and keeps. The widgets hold no changing
 * state: checked, switched and chosen values come in through the options, and a change is reported
 * through a callback for the owner to store and pass back. RadioListTile shows the pattern in
 * full, building a ListTile around a Radio and giving both the same callback.
 */
#pragma once

#include <functional>
#include <optional>

#include "toolkit/material/toggles.h"

namespace toolkit {

struct ListTileOptions {
  WidgetRef leading;
  WidgetRef title;
  WidgetRef subtitle;
  WidgetRef trailing;
  std::function<void()> onTap;
  bool dense = false;
  bool enabled = true;
  bool selected = false;
  std::optional<bool> checked;  // the state of a tile that toggles (switch and check box tiles)
  Key key;
};

class ListTile : public StatelessWidget {
 public:
  // The base class is initialised before the members, so the key is read from o before o is moved
  // into options.
  explicit ListTile(ListTileOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ListTileOptions options;
};

enum class ListTileControlAffinity { leading, trailing };

struct CheckboxListTileOptions {
  bool value = false;
  std::function<void(bool)> onChanged;  // none: disabled
  WidgetRef title;
  WidgetRef subtitle;
  WidgetRef secondary;
  // Where the box sits; the secondary widget takes the other side.
  ListTileControlAffinity controlAffinity = ListTileControlAffinity::trailing;
  Key key;
};

// A tile whose whole area toggles the box.
class CheckboxListTile : public StatelessWidget {
 public:
  explicit CheckboxListTile(CheckboxListTileOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  CheckboxListTileOptions options;
};

struct SwitchListTileOptions {
  bool value = false;
  std::function<void(bool)> onChanged;  // none: disabled
  WidgetRef title;
  WidgetRef subtitle;
  WidgetRef secondary;
  bool adaptive = false;  // the platform's own switch
  Key key;
};

// A tile whose whole area flips the switch at its end.
class SwitchListTile : public StatelessWidget {
 public:
  explicit SwitchListTile(SwitchListTileOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  SwitchListTileOptions options;
};

template <class T>
struct RadioListTileOptions {
  // T needs ==, since build compares this value with the group's to decide whether the row is
  // selected.
  T value;
  // Empty means that nothing in the group is chosen, so no row is marked as selected.
  std::optional<T> groupValue;
  std::function<void(T)> onChanged;
  WidgetRef title;
  WidgetRef subtitle;
  Key key;
};

template <class T>
class RadioListTile : public StatelessWidget {
 public:
  explicit RadioListTile(RadioListTileOptions<T> o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override {
    std::function<void()> tap;
    // The lambda owns copies of the callback and the value, so it does not depend on this widget
    // staying alive. Without onChanged the tap stays empty and the tile is built as disabled.
    if (options.onChanged) tap = [f = options.onChanged, v = options.value] { f(v); };
    // A tap on the row reports the row's own value, whatever the group holds: with value 2 and
    // groupValue 1, the tap calls onChanged(2), and the row turns selected only once the owner
    // rebuilds it with groupValue 2.
    return ListTile({.leading = Radio<T>({.value = options.value, .groupValue = options.groupValue, .onChanged = options.onChanged}),
                     .title = options.title,
                     .subtitle = options.subtitle,
                     .onTap = tap,
                     .enabled = bool(options.onChanged),
                     .selected = options.groupValue && *options.groupValue == options.value});
  }
  RadioListTileOptions<T> options;
};

struct CardOptions {
  WidgetRef child;
  std::optional<Color> color;
  std::optional<EdgeInsets> margin;
  std::optional<double> elevation;
  Key key;
};

class Card : public StatelessWidget {
 public:
  explicit Card(CardOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  CardOptions options;
};

class Divider : public StatelessWidget {
 public:
  // An empty optional differs from 0, so an unset height can be told from a height of zero.
  explicit Divider(std::optional<double> height = {}, std::optional<Color> color = {}) : height(height), color(color) {}
  WidgetRef build(BuildContext& context) const override;
  std::optional<double> height;
  std::optional<Color> color;
};

}  // namespace toolkit
