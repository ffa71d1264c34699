// The about page: logo, name and version, a short description, the support chat button, the
// website and the three legal pages. Opened from the profile tab's information card.
#pragma once

#include <functional>
#include <string>

#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

// The application's version text, trimmed; read once per run on first use and shared by every
// later opening. The empty text when it cannot be read.
toolkit::Future<std::string> appVersionText();
// Replaces how the version is read (none: the package information) and forgets the text read.
void resetAppVersionText(std::function<toolkit::Future<std::string>()> reader = {});

// The service's addresses the page opens: settings of the build.
struct AboutLinks {
  std::string supportChat;
  std::string website;
  static AboutLinks fromBuild();
};

class AboutScreen : public toolkit::StatelessWidget {
 public:
  explicit AboutScreen(AboutLinks links = AboutLinks::fromBuild(), toolkit::Key key = {})
      : StatelessWidget(std::move(key)), links(std::move(links)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  AboutLinks links;
};

}  // namespace app
