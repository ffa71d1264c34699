// What both routing rule screens share: the rules are read from the plugin when the screen
// opens, kept in step with their rows, and saved through an autosave after each change; a
// change still pending when the screen goes is flushed then. The screens add their cards.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/engine/routing_rules.h"
#include "lib/engine/xray_plugin_client.h"
#include "lib/ui/app/app_services.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/screens/routing_rule_rows.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

// How one kind of rule goes to and from the plugin.
template <typename Entry>
struct RoutingRuleKind {
  toolkit::Future<toolkit::EncodableValue> (XrayPluginClient::*load)() const;
  toolkit::Future<void> (XrayPluginClient::*save)(toolkit::EncodableValue arguments) const;
  std::vector<Entry> (*fromAnswer)(const toolkit::EncodableValue& answer);
  Json (*payload)(const std::vector<Entry>& entries);
  // The text a loaded rule's field starts with.
  std::string (*fieldText)(const Entry& entry);
};

template <typename W, typename Entry>
class RoutingRulesScreenState : public toolkit::State<W> {
 public:
  explicit RoutingRulesScreenState(const RoutingRuleKind<Entry>& kind)
      : draft_(std::make_shared<Draft>(kind)),
        rows_(*this, draft_->entries, kind.fieldText, [this]() -> SettingsAutosave& { return autosave(); }) {}

  void initState() override {
    draft_->plugin = this->context().template read<AppServices>().plugin();
    toolkit::unawaited(loadRouting());
  }
  void didChangeDependencies() override { autosave().attach(this->context()); }
  void dispose() override {
    if (autosave_) autosave_->flush();
    autosave_.reset();
    rows_.clear();
  }

  bool loading() const { return loading_; }
  const std::vector<Entry>& entries() const { return draft_->entries; }

  // What a save pass works on; it outlives the screen when leaving flushes a change.
  struct Draft {
    explicit Draft(const RoutingRuleKind<Entry>& kind) : kind(kind) {}
    RoutingRuleKind<Entry> kind;
    std::optional<XrayPluginClient> plugin;
    std::vector<Entry> entries;
    std::string lastSaved;
  };

 protected:
  toolkit::Future<void> loadRouting() {
    try {
      const toolkit::EncodableValue answer =
          co_await this->whileMounted(((*draft_->plugin).*draft_->kind.load)());
      std::vector<Entry> entries = draft_->kind.fromAnswer(answer);
      this->setState([&] {
        draft_->lastSaved = dumpCompact(draft_->kind.payload(entries));
        rows_.load(std::move(entries));
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      // Told in the interface's language; the screens show no rules then, so that none stands as
      // the user's or is saved over a file that could not be read.
      appLog("Reading the routing rules failed: " + describeError(std::current_exception()));
      const std::string failure = settingsLoadErrorText(AppLocalizations::of(this->context()), std::current_exception());
      this->setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
    }
  }

  SettingsAutosave& autosave() {
    if (!autosave_) {
      std::shared_ptr<Draft> draft = draft_;
      autosave_ = std::make_unique<SettingsAutosave>([draft] { return save(draft); });
    }
    return *autosave_;
  }

  bool loading_ = true;
  std::optional<std::string> loadError_;
  std::shared_ptr<Draft> draft_;
  RuleRowList<Entry> rows_;

 private:
  // False when the rules are as last saved.
  static toolkit::Future<bool> save(std::shared_ptr<Draft> draft) {
    const Json payload = draft->kind.payload(draft->entries);
    const std::string text = dumpCompact(payload);
    if (text == draft->lastSaved) co_return false;
    co_await ((*draft->plugin).*draft->kind.save)(routingArguments(payload));
    draft->lastSaved = text;
    co_return true;
  }

  std::unique_ptr<SettingsAutosave> autosave_;
};

}  // namespace app
