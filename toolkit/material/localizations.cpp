/*
 * Chooses a locale and keeps the resources loaded for it available to the widgets below.
 * LocalizationsState fills data_ when it starts and again when an update changes the locale or the
 * delegates, and its build publishes data_ through LocalizationsScope, where lookups by context
 * find it.
 */
#include "toolkit/material/localizations.h"

namespace toolkit {

std::string canonicalLanguageCode(std::string_view code) {
  std::string lower;
  for (char c : code) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  static const std::pair<const char*, const char*> kReplaced[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
  for (const auto& [old, now] : kReplaced) {
    if (lower == old) return now;
  }
  return lower;
}

Locale resolveLocale(const Locale& wanted, const std::vector<Locale>& supported) {
  // This return also keeps front() below from being called on an empty list.
  if (supported.empty()) return wanted;
  // Exact matches get a pass of their own, so en_GB against {en_US, en_GB} gives en_GB and not the
  // earlier en_US.
  for (const auto& s : supported) {
    if (s == wanted) return s;
  }
  for (const auto& s : supported) {
    if (s.languageCode == wanted.languageCode) return s;
  }
  return supported.front();
}

namespace {

class LocalizationsScope : public InheritedValue<LocalizationsData> {
 public:
  using InheritedValue::InheritedValue;
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<InheritedValueElement<LocalizationsData>>();
  }
};

class LocalizationsState : public State<Localizations> {
 public:
  void initState() override { load(); }
  void didUpdateWidget(const Localizations& old) override {
    // Comparing the sizes first makes each index in the loop valid for both lists.
    bool reload = !(old.locale == widget().locale) || old.delegates.size() != widget().delegates.size();
    for (std::size_t i = 0; !reload && i < old.delegates.size(); ++i) {
      const auto& now = widget().delegates[i];
      reload = now->type() != old.delegates[i]->type() || now->shouldReload(*old.delegates[i]);
    }
    if (reload) load();
  }
  WidgetRef build(BuildContext&) override { return LocalizationsScope(data_, widget().child); }

 private:
  void load() {
    LocalizationsData d;
    d.locale = widget().locale;
    for (const auto& delegate : widget().delegates) {
      // A delegate that does not support the locale leaves no entry, and Localizations::of then
      // returns null for its type.
      if (delegate->isSupported(d.locale)) d.resources[delegate->type()] = delegate->loadAny(d.locale);
    }
    data_ = std::move(d);
  }
  LocalizationsData data_;
};

}  // namespace

std::unique_ptr<StateBase> Localizations::createState() const { return std::make_unique<LocalizationsState>(); }

Locale Localizations::localeOf(BuildContext& context) {
  const LocalizationsData* d = InheritedValue<LocalizationsData>::maybeOf(context);
  return d ? d->locale : Locale{"en", ""};
}

}  // namespace toolkit
