/*
 * Shows the log lines held by LogsProvider and keeps them fresh with a periodic timer. The first
 * read starts in initState and shows a spinner until it ends; later reads by the timer leave the
 * view in place. loading_ and error_ choose what buildLogBody draws, and the lines themselves stay
 * in the provider. The work is done in coroutines that the buttons and the timer start without
 * waiting, so each handles the failure of its own log or clipboard call. Callbacks that may run
 * after this state is gone carry a lifetime handle and ask it first.
 */
#include "lib/ui/screens/logs_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/logs_provider.h"
#include "lib/ui/theme/app_theme.h"
#include "lib/ui/widgets/failure_message.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/timer.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/scroll.h"
#include "toolkit/widgets/scrollbar.h"

namespace app {
namespace {

using namespace toolkit;

// Puts breaks between lines and none at the end: {"a", "b"} gives "a\nb", no lines an empty text.
// The view and the clipboard share it, so what is copied has the form of what is shown.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  return text;
}

class LogsScreenState : public State<LogsScreen> {
 public:
  void initState() override {
    unawaited(initializeLogs());
    startAutoRefresh();
  }

  // Stops the periodic reloads, which would otherwise go on after the screen is closed.
  void dispose() override { timer_.cancel(); }

  WidgetRef build(BuildContext& context) override {
    const AppLocalizations& l = AppLocalizations::of(context);
    // build watches the provider, while the button handlers and coroutines only read it.
    const std::vector<std::string>& lines = context.watch<LogsProvider>().logs();
    return Scaffold(
        {.appBar = AppBar({.title = Text(l.tr("logs.title")),
                           .actions = {IconButton({.icon = Icons::copyAll,
                                                   .onPressed = [this] { unawaited(copyAll()); },
                                                   .tooltip = l.tr("general.copy")}),
                                       IconButton({.icon = Icons::refresh,
                                                   .onPressed = [this] { unawaited(restart()); },
                                                   .tooltip = l.tr("general.refresh")}),
                                       IconButton({.icon = Icons::deleteSweep,
                                                   .onPressed = [this] { unawaited(confirmClear()); },
                                                   .tooltip = l.tr("logs.clearTooltip")})}}),
         .body = buildLogBody(context, lines)});
  }

 private:
  WidgetRef buildLogBody(BuildContext& context, const std::vector<std::string>& lines) {
    const AppLocalizations& l = AppLocalizations::of(context);
    const ThemeData& theme = Theme::of(context);
    // The order matters: an error hides lines read earlier, and the spinner hides them during a
    // restart. Only after both is an empty list taken to mean an empty log.
    if (error_) {
      TextStyle title = theme.textTheme.titleMedium;
      title.fontWeight = 700;
      return Center(Padding(
          EdgeInsets::all(24),
          Column({Icon(Icons::error, 48.0, theme.colorScheme.error), SizedBox::height(16),
                  Text(l.tr("general.error"), {.style = title}), SizedBox::height(8),
                  Text(l.tr(*error_), {.textAlign = TextAlign::center}), SizedBox::height(16),
                  FilledButton({.onPressed = [this] { unawaited(restart()); }, .child = Text(l.tr("general.retry"))})},
                 {.mainAxisSize = MainAxisSize::min})));
    }
    if (loading_) return Center(CircularProgressIndicator());
    if (lines.empty()) {
      TextStyle grey = theme.textTheme.bodyMedium;
      grey.color = AppTheme::mutedText(theme);
      return Center(Padding(EdgeInsets::all(24), Text(l.tr("logs.empty"), {.style = grey, .textAlign = TextAlign::center})));
    }
    TextStyle mono = theme.textTheme.bodyMedium;
    mono.fontFamily = kMonospaceFontFamily;
    mono.fontSize = 12;
    // The lines form one selectable text rather than one each, so a selection can run across
    // several of them. The scroll view uses scroll_, through which scrollToBottom moves it.
    return Container(
        {.margin = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.colorScheme.surfaceVariant.withOpacity(0.3),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Scrollbar({.thumbVisibility = true,
                             .child = SingleChildScrollView(SelectableText(joinLines(lines), true, mono),
                                                            {.controller = &scroll_, .padding = EdgeInsets::all(12)})})});
  }

  Future<void> initializeLogs() {
    try {
      co_await whileMounted(context().read<LogsProvider>().reload());
      setState([this] { loading_ = false; });
      // The log text enters the tree only in the build that setState asks for, so the jump to the
      // end waits until that frame is done.
      WidgetsBinding::instance().addPostFrameCallback(
          [this, alive = lifetime()](Duration) {
            if (alive.alive()) scrollToBottom();
          });
    } catch (...) {
      appLog("Reading the log failed: " + describeError(std::current_exception()));
      // The wait may have ended because the screen went away, and setState needs a mounted state.
      if (!mounted()) co_return;
      setState([this] {
        loading_ = false;
        error_ = "logs.loadFailed";
      });
    }
  }

  void startAutoRefresh() {
    timer_ = Timer::periodic(kLogsRefreshPeriod, [this, alive = lifetime()] {
      // alive is asked before mounted(), because mounted() is itself a call on this object, which
      // may no longer exist.
      if (alive.alive() && mounted()) unawaited(refreshLogs());
    });
  }

  // The timer's reload: it leaves loading_ alone, so no spinner flashes up, and it does not
  // scroll, so the reader keeps their place.
  Future<void> refreshLogs() {
    try {
      co_await whileMounted(context().read<LogsProvider>().reload());
      setState();
    } catch (...) {
      // Told once: the view keeps saying so while later reloads fail too.
      if (!error_) appLog("Reading the log failed: " + describeError(std::current_exception()));
      if (mounted()) setState([this] { error_ = "logs.loadFailed"; });
    }
  }

  // The refresh button and the error view's retry.
  Future<void> restart() {
    // error_ must go before the new read, since buildLogBody puts it ahead of the spinner. The
    // read then ends like the first one, with a jump to the end or a new error.
    setState([this] {
      loading_ = true;
      error_.reset();
    });
    co_await initializeLogs();
  }

  // Without a client no scroll view is attached, as while the spinner, the error or the empty text
  // is shown. The jump is then put off to after the next frame and tried again, for as long as
  // this state lives.
  void scrollToBottom() {
    if (scroll_.hasClients()) {
      scroll_.jumpTo(scroll_.position().maxScrollExtent());
      return;
    }
    WidgetsBinding::instance().addPostFrameCallback([this, alive = lifetime()](Duration) {
      if (alive.alive()) scrollToBottom();
    });
  }

  Future<void> copyAll() {
    // Joined before the wait, so the clipboard gets the lines as they were at the press even if a
    // reload changes them meanwhile.
    const std::string text = joinLines(context().read<LogsProvider>().logs());
    try {
      co_await whileMounted(context().read<AppServices>().platform().clipboard->setText(text));
    } catch (const CancelledException&) {
      // A cancelled wait is no failed copy: it is passed on without a log entry or a message.
      throw;
    } catch (...) {
      appLog("Copying the log failed: " + describeError(std::current_exception()));
      showFailure("logs.copyFailed");
      // Leaves here so that the failure message is not followed by the one for success.
      co_return;
    }
    ScaffoldMessenger::of(context()).showSnackBar(
        {.content = Text(AppLocalizations::of(context()).tr("logs.copied")), .kind = SnackBarKind::done});
  }

  void showFailure(const char* key) {
    // Callers come here from a catch block after a wait, when the screen may have closed; the
    // context below is needed to find the messenger and the language.
    if (!mounted()) return;
    ScaffoldMessenger::of(context()).showSnackBar({.content = Text(AppLocalizations::of(context()).tr(key)),
                                                   .kind = SnackBarKind::failure,
                                                   .duration = kFailureMessageDuration});
  }

  Future<void> confirmClear() {
    // Made apart from the wait: a closure inside an awaited expression is destroyed twice when the
    // wait is dropped with this state (GCC 12).
    auto builder = [](BuildContext& dialog) -> WidgetRef {
      const AppLocalizations& l = AppLocalizations::of(dialog);
      return AlertDialog({.title = Text(l.tr("logs.clearConfirmTitle")),
                          .content = Text(l.tr("logs.clearConfirmBody")),
                          .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog, false); },
                                                  .child = Text(l.tr("general.cancel"))}),
                                      FilledButton({.onPressed = [&dialog] { Navigator::pop(dialog, true); },
                                                    .child = Text(l.tr("general.clear"))})}});
    };
    Future<std::optional<bool>> closed = showDialog<bool>(context(), builder);
    std::optional<bool> answer = co_await whileMounted(std::move(closed));
    // An empty answer, from a dialog closed without a choice, differs from true just as false
    // does, so only the clear button goes on to clear the log.
    if (answer != true) co_return;
    try {
      co_await whileMounted(context().read<LogsProvider>().clear());
      scrollToBottom();
    } catch (...) {
      appLog("Clearing the log failed: " + describeError(std::current_exception()));
      showFailure("logs.clearFailed");
    }
  }

  // The scroll view holds its address, so it lives in the state and stays the same across builds.
  ScrollController scroll_;
  // Starts true, so the first build shows the spinner and not the text for an empty log.
  bool loading_ = true;
  std::optional<std::string> error_;  // the key of the failure's text
  Timer timer_;
};

}  // namespace

std::unique_ptr<StateBase> LogsScreen::createState() const { return std::make_unique<LogsScreenState>(); }

}  // namespace app
