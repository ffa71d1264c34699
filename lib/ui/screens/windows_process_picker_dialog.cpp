/*
 * Lets the user pick one running process in a dialog. The list is requested once, before the
 * dialog opens, and the resulting future is handed to the dialog's state, which waits for it and
 * then shows the rows. Typing only filters the list already received. A tap pops the dialog with
 * the chosen process, which completes the future the caller holds; cancelling pops without a
 * value.
 */
#include "lib/ui/screens/windows_process_picker_dialog.h"

#include "lib/engine/xray_plugin_client.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/text_field.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/scroll.h"

namespace app {

using namespace toolkit;

namespace {

// Joins the plugin call and the decoding of its answer into one future, so a failure of either
// reaches the same catch in follow().
Future<std::vector<WindowsProcessInfo>> processesOf(Future<EncodableValue> answer) {
  co_return processesFromAnswer(co_await answer);
}

}  // namespace

Future<std::optional<WindowsProcessInfo>> showWindowsProcessPicker(BuildContext& context,
                                                                   const XrayPluginClient& plugin) {
  // Requested outside the builder, so building the dialog again reuses this future instead of
  // listing the processes again. `plugin` is used only here, before the dialog is shown, and is
  // not captured.
  Future<std::vector<WindowsProcessInfo>> request = processesOf(plugin.getRunningProcessesWithIcons());
  return showDialog<WindowsProcessInfo>(
      context, [request](BuildContext&) -> WidgetRef { return WindowsProcessPickerDialog(request); });
}

std::unique_ptr<StateBase> WindowsProcessPickerDialog::createState() const {
  return std::make_unique<WindowsProcessPickerDialogState>();
}

void WindowsProcessPickerDialogState::initState() { unawaited(follow()); }

// Moves the dialog out of its waiting state: either processes_ is filled or failed_ is set.
// Catching everything here matters because initState starts this without awaiting it, so nobody
// else would see the error.
Future<void> WindowsProcessPickerDialogState::follow() {
  try {
    std::vector<WindowsProcessInfo> processes = co_await whileMounted(widget().request);
    setState([&] { processes_ = std::move(processes); });
  } catch (...) {
    appLog("Listing the running programs failed: " + describeError(std::current_exception()));
    setState([&] { failed_ = true; });
  }
}

WidgetRef WindowsProcessPickerDialogState::listArea(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  // Tested before processes_, which is also empty after a failure; the other way round the spinner
  // would never go away.
  if (failed_) return Center(Text(l10n.tr("appRouting.processesFailed"), {.textAlign = TextAlign::center}));
  if (!processes_) return Center(CircularProgressIndicator());
  // Pointers into processes_ spare copying the entries for each keystroke. They stay valid because
  // follow() fills processes_ once and nothing here changes it afterwards.
  std::vector<const WindowsProcessInfo*> shown;
  for (const WindowsProcessInfo& process : *processes_) {
    if (processMatchesQuery(process, query_)) shown.push_back(&process);
  }
  // Covers both an empty answer and a query that matches nothing.
  if (shown.empty()) return Center(Text(l10n.tr("appRouting.processesEmpty"), {.key = Key("process-picker-empty")}));
  BuildContext* dialog = &context;
  return ListView::builder(
      int(shown.size()),
      [shown, dialog](BuildContext&, int index) -> WidgetRef {
        // Copied so that the tap handler owns the process it answers with and does not depend on
        // the list's storage.
        const WindowsProcessInfo process = *shown[size_t(index)];
        return Column({ListTile({.leading = ProcessIcon(process.icon),
                                 .title = Text(process.name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                                 .subtitle = Text("PID " + std::to_string(process.pid),
                                                  {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
                                 .onTap = [dialog, process] { Navigator::of(*dialog).pop(process); },
                                 .dense = true,
                                 .key = Key("process-" + process.name)}),
                       Divider(1)},
                      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
      },
      {.key = Key("process-picker-list")});
}

WidgetRef WindowsProcessPickerDialogState::build(BuildContext& context) {
  const AppLocalizations& l10n = AppLocalizations::of(context);
  BuildContext* dialog = &context;
  WidgetRef search = TextField({.controller = &search_,
                                .decoration = {.hintText = l10n.tr("appRouting.processSearchHint"),
                                               .prefixIcon = Icons::search},
                                .onChanged =
                                    [this](const std::string& text) {
                                      // The query is trimmed and lower-cased once here, not for
                                      // each process, so processMatchesQuery must be given text in
                                      // that form. setState then runs listArea again with the new
                                      // filter.
                                      setState([&] { query_ = toLowerLetters(trimUnicode(text)); });
                                    },
                                .key = Key("process-picker-search")});
  return AlertDialog({.title = Text(l10n.tr("appRouting.pickProcessTitle")),
                      .content = SizedBox({.width = 520,
                                           .height = 520,
                                           .child = Column({search, Expanded(listArea(context))},
                                                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .spacing = 12})}),
                      .actions = {TextButton({.onPressed = [dialog] { Navigator::of(*dialog).pop(); },
                                              .child = Text(l10n.tr("general.cancel")),
                                              .key = Key("process-picker-cancel")})}});
}

// Both branches take up 32 by 32, so the names in the list line up whether or not a process has an
// icon.
WidgetRef ProcessIcon::build(BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  if (icon) {
    // The size given here is that of the pixels themselves; the scaling to 32 by 32 happens in the
    // Image below.
    ImageRef image{"process-icon", Size{double(icon->width), double(icon->height)}, icon};
    return ClipRRect(BorderRadius::circular(6), Image(image, 32, 32));
  }
  return SizedBox({.width = 32, .height = 32, .child = Center(Icon(Icons::apps, 24, theme.colorScheme.onSurfaceVariant))});
}

}  // namespace app
