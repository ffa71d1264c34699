/*
 * Hands the key tabs.profile to the shared TabTitlePage and ignores the context.
 */
#include "lib/screens/profile_screen.h"

#include "lib/widgets/tab_title_page.h"

namespace app {

toolkit::WidgetRef ProfileScreen::build(toolkit::BuildContext&) const { return TabTitlePage("tabs.profile"); }

}  // namespace app
