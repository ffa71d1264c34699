/*
 * Copies the selective-routing flag and each process rule's value and mode, in list order; the
 * rule's type is not carried over.
 */
#include "plugin/tun_bypass_settings.h"

#include "plugin/tun_settings.h"

namespace quorvel {

BypassSettings BypassSettingsFrom(const TunSettings& settings) {
  BypassSettings bypass;
  bypass.selective_routing = settings.selectiveRouting;
  for (const ProcessRoutingRule& rule : settings.processRouting) bypass.process_rules.push_back({rule.value, rule.mode});
  return bypass;
}

BypassSettings LoadBypassSettings() { return BypassSettingsFrom(LoadTunSettings()); }

}  // namespace quorvel
