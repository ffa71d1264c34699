// The application log: the last lines of the shared log file, read again every 3 seconds while
// the screen is shown, copied whole to the clipboard and cleared after a confirmation.
#pragma once

#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

inline constexpr toolkit::Duration kLogsRefreshPeriod{3000};

class LogsScreen : public toolkit::StatefulWidget {
 public:
  explicit LogsScreen(toolkit::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

}  // namespace app
