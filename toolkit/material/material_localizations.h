// The toolkit's own texts of its standard components (tooltips and button labels), in English
// and Russian. The application installs its string table ahead of these.
#pragma once

#include <memory>
#include <string>

#include "toolkit/material/localizations.h"

namespace toolkit {

struct MaterialLocalizations {
  std::string backButtonTooltip;
  std::string closeButtonTooltip;
  std::string okButtonLabel;
  std::string cancelButtonLabel;
  std::string copyButtonLabel;
  std::string cutButtonLabel;
  std::string pasteButtonLabel;
  std::string selectAllButtonLabel;
  std::string modalBarrierDismissLabel;

  static MaterialLocalizations forLocale(const Locale& locale);
  // The texts in force at `context`; English where none are installed.
  static const MaterialLocalizations& of(BuildContext& context);
  static std::shared_ptr<const LocalizationsDelegateBase> delegate();
};

}  // namespace toolkit
