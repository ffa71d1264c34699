// A small page for the view input tests: a button that counts clicks (shown as text) inside a
// hover region, a text field and a scrolling list, with keys to find them by.
#pragma once

#include <string>

#include "toolkit/material/buttons.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/text_field.h"
#include "toolkit/widgets/mouse_region.h"
#include "toolkit/widgets/provider.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit::testing_page {

// The closures made in build() capture `this` and hand out pointers to `field` and `scroll`, so
// the struct must stay at one address and outlive the widget tree. Tests read the members straight
// from it instead of searching the tree.
struct InputPage {
  ValueNotifier<int> clicks{0};
  TextEditingController field;
  ScrollController scroll;
  // Holds the last submitted text only; submitting neither clears the field nor appends here.
  std::string submitted;
  int enters = 0;
  int exits = 0;

  // `clicks` is lent to the provider, not moved into it: the button changes the same notifier that
  // the Builder watches, which is how a click reaches the "Clicked n" text. The hover counters are
  // plain ints, so changing them rebuilds nothing.
  WidgetRef build() {
    return Provider<ValueNotifier<int>>::value(clicks, MaterialApp({.home = [this](BuildContext&) -> WidgetRef {
      return Scaffold({.body = Column({
                           Builder([](BuildContext& context) -> WidgetRef {
                             return Text("Clicked " + std::to_string(context.watch<ValueNotifier<int>>().value()),
                                         {.key = Key("count-text")});
                           }),
                           MouseRegion({.onEnter = [this](const PointerEvent&) { ++enters; },
                                        .onExit = [this](const PointerEvent&) { ++exits; },
                                        .cursor = MouseCursor::click,
                                        .child = FilledButton({.onPressed = [this] { clicks.setValue(clicks.value() + 1); },
                                                               .child = Text("Count"),
                                                               .key = Key("count")})}),
                           TextField({.controller = &field,
                                      .onSubmitted = [this](const std::string& text) { submitted = text; },
                                      .key = Key("field")}),
                           SizedBox({kInfinity, 200.0,
                                     ListView::builder(100, [](BuildContext&, int i) -> WidgetRef {
                                       // A hundred rows in a box 200 high leave plenty to scroll,
                                       // so a few wheel steps never meet the end of the list.
                                       return Text("Row " + std::to_string(i));
                                     }, {.controller = &scroll}, 40.0),
                                     Key("list")}),
                       })});
    }}));
  }
};

}  // namespace toolkit::testing_page
