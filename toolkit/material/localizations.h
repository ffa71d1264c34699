#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "toolkit/widgets/framework.h"

namespace toolkit {

struct Locale {
  std::string languageCode;
  std::string countryCode;
  bool operator==(const Locale&) const = default;
  std::string tag() const { return countryCode.empty() ? languageCode : languageCode + "_" + countryCode; }
};

// The language code in lower case, deprecated codes replaced by their current ones ("iw" -> "he").
std::string canonicalLanguageCode(std::string_view code);

// The first supported locale with the wanted language, else the first supported one.
Locale resolveLocale(const Locale& wanted, const std::vector<Locale>& supported);

// Makes one kind of resources (a string table) for a locale.
class LocalizationsDelegateBase {
 public:
  virtual ~LocalizationsDelegateBase() = default;
  virtual bool isSupported(const Locale& locale) const = 0;
  virtual std::shared_ptr<void> loadAny(const Locale& locale) const = 0;
  virtual bool shouldReload(const LocalizationsDelegateBase& old) const { (void)old; return false; }
  virtual std::type_index type() const = 0;
};

template <class T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
 public:
  virtual std::shared_ptr<T> load(const Locale& locale) const = 0;
  std::shared_ptr<void> loadAny(const Locale& locale) const override { return load(locale); }
  std::type_index type() const override { return typeid(T); }
};

struct LocalizationsData {
  Locale locale;
  std::map<std::type_index, std::shared_ptr<void>> resources;
  bool operator==(const LocalizationsData& o) const { return locale == o.locale && resources == o.resources; }
};

// Loads every delegate's resources for `locale` and offers them below.
class Localizations : public StatefulWidget {
 public:
  Localizations(Locale locale, std::vector<std::shared_ptr<const LocalizationsDelegateBase>> delegates, WidgetRef child)
      : locale(std::move(locale)), delegates(std::move(delegates)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;

  static Locale localeOf(BuildContext& context);
  template <class T>
  static T* of(BuildContext& context) {
    const LocalizationsData* d = InheritedValue<LocalizationsData>::maybeOf(context);
    if (!d) return nullptr;
    auto it = d->resources.find(typeid(T));
    return it == d->resources.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  Locale locale;
  std::vector<std::shared_ptr<const LocalizationsDelegateBase>> delegates;
  WidgetRef child;
};

}  // namespace toolkit
