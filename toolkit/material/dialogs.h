#pragma once

#include <optional>
#include <string>

#include "toolkit/material/navigator.h"

namespace toolkit {

class DialogRoute : public PopupRoute {
 public:
  using PopupRoute::PopupRoute;
  WidgetRef layoutContent(BuildContext& context, WidgetRef content) override;
};

class BottomSheetRoute : public PopupRoute {
 public:
  using PopupRoute::PopupRoute;
  WidgetRef layoutContent(BuildContext& context, WidgetRef content) override;
};

struct DialogOptions {
  bool barrierDismissible = true;
};

// Shown on the outermost navigator, so that its barrier dims the whole window (a tab's bar
// too), from whichever page it is asked for; completes with the value popped, none for a
// barrier tap.
template <class T = std::monostate>
Future<std::optional<T>> showDialog(BuildContext& context, std::function<WidgetRef(BuildContext&)> builder,
                                    DialogOptions o = {}) {
  return Navigator::of(context, /*root=*/true)
      .push<T>(std::make_shared<DialogRoute>(std::move(builder), o.barrierDismissible, Color(0x8A000000)));
}

template <class T = std::monostate>
Future<std::optional<T>> showModalBottomSheet(BuildContext& context, std::function<WidgetRef(BuildContext&)> builder,
                                              DialogOptions o = {}) {
  return Navigator::of(context, /*root=*/true)
      .push<T>(std::make_shared<BottomSheetRoute>(std::move(builder), o.barrierDismissible, Color(0x52000000)));
}

struct ThemeData;

// The title's style of every dialog, also of those that lay out their own parts.
TextStyle dialogTitleStyle(const ThemeData& theme);

// A dialog's title as every dialog shows it: in the title style, its lines centred across the
// dialog. AlertDialog draws a text title so; dialogs that lay out their own parts use this.
class DialogTitle : public StatelessWidget {
 public:
  explicit DialogTitle(std::string text, Key key = {}) : StatelessWidget(std::move(key)), text(std::move(text)) {}
  WidgetRef build(BuildContext& context) const override;
  std::string text;
};

struct AlertDialogOptions {
  WidgetRef title;
  WidgetRef content;
  Widgets actions;
  Key key;
};

class AlertDialog : public StatelessWidget {
 public:
  explicit AlertDialog(AlertDialogOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  AlertDialogOptions options;
};

}  // namespace toolkit
