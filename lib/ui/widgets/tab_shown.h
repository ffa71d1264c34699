// Whether the shell's tab that holds a page is the one on screen: the shell keeps its hidden tabs
// built, so a card that starts work only for someone looking at it waits for its tab.
#pragma once

#include "toolkit/widgets/framework.h"

namespace app {

struct TabShown {
  bool shown = true;
  bool operator==(const TabShown&) const = default;
};

inline toolkit::WidgetRef TabShownScope(bool shown, toolkit::WidgetRef child) {
  return toolkit::InheritedValue<TabShown>(TabShown{shown}, std::move(child));
}

// True outside any tab; the caller is rebuilt (its dependencies change) when the tab is shown or
// hidden.
inline bool isTabShown(toolkit::BuildContext& context) {
  const TabShown* tab = toolkit::InheritedValue<TabShown>::maybeOf(context);
  return tab == nullptr || tab->shown;
}

}  // namespace app
