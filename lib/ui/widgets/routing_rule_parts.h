// Pieces both routing screens build their pages from: the failed-load view, the mode choice and
// the compact drop-downs of a rule card.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/material/menus.h"
#include "toolkit/widgets/framework.h"

namespace app {

// Centred: the page's failure title, the failure's text and a "general.refresh" button.
toolkit::WidgetRef routingLoadFailedView(toolkit::BuildContext& context, const std::string& title,
                                         const std::string& error, std::function<void()> refresh);

// A labelled compact drop-down of texts: (value, shown text) pairs.
toolkit::WidgetRef routingDropdown(const std::string& label, const std::string& value,
                                   const std::vector<std::pair<std::string, std::string>>& choices,
                                   std::function<void(const std::string&)> onChanged, toolkit::Key key);

// "proxy", "direct" and "block" under these texts.
std::vector<std::pair<std::string, std::string>> routingModeChoices(std::string proxy, std::string direct,
                                                                    std::string block);

}  // namespace app
