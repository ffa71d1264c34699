#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/channels/binary_messenger.h"

namespace toolkit {

// Anything a registrar keeps alive for the engine's lifetime.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// What one plugin gets at registration: the messenger and a place to keep itself.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(BinaryMessenger* messenger) : messenger_(messenger) {}
  virtual ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  BinaryMessenger* messenger() const { return messenger_; }
  // The registrar owns plugin until it is destroyed; plugins go in reverse order of adding.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 private:
  BinaryMessenger* messenger_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The engine's registrars, one per plugin name, made on first request. Destroying the registry
// destroys the registrars (and their plugins) in reverse order of creation.
class PluginRegistry {
 public:
  explicit PluginRegistry(BinaryMessenger* messenger) : messenger_(messenger) {}
  ~PluginRegistry();
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  PluginRegistrar* GetRegistrarForPlugin(const std::string& plugin_name);

 private:
  BinaryMessenger* messenger_;
  std::map<std::string, PluginRegistrar*> by_name_;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace toolkit
