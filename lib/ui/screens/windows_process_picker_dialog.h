// The running-process picker: the processes the runner lists with their icons, narrowed by a
// search field; a tap answers that process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/ui/presentation/windows_process_info.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

class XrayPluginClient;

// Opens the picker over `context` with a new list request; none when it is cancelled or
// dismissed.
toolkit::Future<std::optional<WindowsProcessInfo>> showWindowsProcessPicker(toolkit::BuildContext& context,
                                                                            const XrayPluginClient& plugin);

class WindowsProcessPickerDialog : public toolkit::StatefulWidget {
 public:
  explicit WindowsProcessPickerDialog(toolkit::Future<std::vector<WindowsProcessInfo>> request)
      : toolkit::StatefulWidget(toolkit::Key("process-picker")), request(std::move(request)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  toolkit::Future<std::vector<WindowsProcessInfo>> request;
};

class WindowsProcessPickerDialogState : public toolkit::State<WindowsProcessPickerDialog> {
 public:
  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;
  const std::string& query() const { return query_; }

 private:
  toolkit::Future<void> follow();
  toolkit::WidgetRef listArea(toolkit::BuildContext& context);

  toolkit::TextEditingController search_;
  std::string query_;
  std::optional<std::vector<WindowsProcessInfo>> processes_;
  bool failed_ = false;  // the list could not be had
};

// One process's icon, 32 by 32 with rounded corners, or the generic applications icon.
class ProcessIcon : public toolkit::StatelessWidget {
 public:
  explicit ProcessIcon(std::shared_ptr<const toolkit::ImagePixels> icon) : icon(std::move(icon)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  std::shared_ptr<const toolkit::ImagePixels> icon;
};

}  // namespace app
