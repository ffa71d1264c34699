// The dialog in which the user picks the interface language, English or Russian. It stores
// nothing: its callers store the answer (LocaleProvider::setLocale).
#pragma once

#include <optional>

#include "toolkit/async/future.h"
#include "toolkit/material/localizations.h"
#include "toolkit/widgets/framework.h"

namespace app {

struct LanguageDialogOptions {
  // A tap outside closes it with no answer.
  bool barrierDismissible = true;
  // The language marked as current; none: the one in force where the dialog opens.
  std::optional<toolkit::Locale> initialLocale;
  // A note that the current language was chosen from the system's.
  bool showAutoDetectedLabel = false;
};

// The chosen language (a language code without country), or none when dismissed.
toolkit::Future<std::optional<toolkit::Locale>> showLanguageSelectionDialog(toolkit::BuildContext& context,
                                                                            LanguageDialogOptions options = {});

// The dialog's content, for showing it elsewhere (the screen gallery).
class LanguageSelectionDialog : public toolkit::StatelessWidget {
 public:
  LanguageSelectionDialog(bool russianCurrent, bool showAutoDetectedLabel)
      : russianCurrent(russianCurrent), showAutoDetectedLabel(showAutoDetectedLabel) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
  bool russianCurrent;
  bool showAutoDetectedLabel;
};

}  // namespace app
