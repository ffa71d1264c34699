/*
 * Hands the key tabs.home to the shared TabTitlePage and ignores the context.
 */
#include "lib/screens/home_screen.h"

#include "lib/widgets/tab_title_page.h"

namespace app {

toolkit::WidgetRef HomeScreen::build(toolkit::BuildContext&) const { return TabTitlePage("tabs.home"); }

}  // namespace app
