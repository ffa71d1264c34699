/*
 * Supplies the toolkit's texts through a delegate that loads them for English and Russian, with a
 * lookup that falls back to English when the context offers none.
 */
#include "toolkit/material/material_localizations.h"

namespace toolkit {
namespace {

class MaterialLocalizationsDelegate : public LocalizationsDelegate<MaterialLocalizations> {
 public:
  bool isSupported(const Locale& locale) const override {
    const std::string code = canonicalLanguageCode(locale.languageCode);
    return code == "en" || code == "ru";
  }
  std::shared_ptr<MaterialLocalizations> load(const Locale& locale) const override {
    return std::make_shared<MaterialLocalizations>(MaterialLocalizations::forLocale(locale));
  }
};

}  // namespace

MaterialLocalizations MaterialLocalizations::forLocale(const Locale& locale) {
  if (canonicalLanguageCode(locale.languageCode) == "ru") {
    // The strings fill the struct by position, so both lists must follow the order in which its
    // fields are declared.
    return {"Назад", "Закрыть", "ОК", "Отмена", "Копировать", "Вырезать", "Вставить", "Выбрать все", "Закрыть"};
  }
  return {"Back", "Close", "OK", "Cancel", "Copy", "Cut", "Paste", "Select all", "Dismiss"};
}

const MaterialLocalizations& MaterialLocalizations::of(BuildContext& context) {
  // Static storage keeps the returned reference valid after the call.
  static const MaterialLocalizations english = forLocale({"en", ""});
  const MaterialLocalizations* found = Localizations::of<MaterialLocalizations>(context);
  return found ? *found : english;
}

std::shared_ptr<const LocalizationsDelegateBase> MaterialLocalizations::delegate() {
  // One loader is created on first use and shared by later calls.
  static const auto loader = std::make_shared<const MaterialLocalizationsDelegate>();
  return loader;
}

}  // namespace toolkit
