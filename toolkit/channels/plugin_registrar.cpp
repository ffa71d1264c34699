/*
 * Owns the registrars and, through them, the plugins, handing out the same registrar for a
 * repeated name.
 */
#include "toolkit/channels/plugin_registrar.h"

#include <utility>

namespace toolkit {

// Popped one by one because std::vector does not promise an order for destroying its elements.
PluginRegistrar::~PluginRegistrar() {
  while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  if (plugin) plugins_.push_back(std::move(plugin));
}

PluginRegistry::~PluginRegistry() {
  while (!registrars_.empty()) registrars_.pop_back();
}

PluginRegistrar* PluginRegistry::GetRegistrarForPlugin(const std::string& plugin_name) {
  if (auto it = by_name_.find(plugin_name); it != by_name_.end()) return it->second;
  // Growing the vector moves the unique_ptrs, not the registrars, so pointers handed out earlier
  // stay valid.
  registrars_.push_back(std::make_unique<PluginRegistrar>(messenger_));
  return by_name_[plugin_name] = registrars_.back().get();
}

}  // namespace toolkit
