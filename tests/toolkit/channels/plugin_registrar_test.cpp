/*
 * Checks that a registry hands out one registrar per plugin name and destroys the plugins in
 * reverse order of adding, which the plugins show by appending their names to a shared list as
 * they die.
 */
#include "toolkit/channels/plugin_registrar.h"

#include <gtest/gtest.h>

#include "toolkit/channels/in_process_messenger.h"

namespace toolkit {
namespace {

class NotingPlugin : public Plugin {
 public:
  NotingPlugin(std::vector<std::string>* gone, std::string name)
      : gone_(gone), name_(std::move(name)) {}
  ~NotingPlugin() override { gone_->push_back(name_); }

 private:
  std::vector<std::string>* gone_;
  std::string name_;
};

TEST(PluginRegistry, OneRegistrarPerNameOwningItsPlugins) {
  InProcessMessenger messenger;
  // Declared outside the inner block because the plugins still write to it from their destructors
  // when the registry goes.
  std::vector<std::string> gone;
  {
    PluginRegistry registry(&messenger);
    PluginRegistrar* own = registry.GetRegistrarForPlugin("XrayClientPlugin");
    EXPECT_EQ(registry.GetRegistrarForPlugin("XrayClientPlugin"), own);
    EXPECT_EQ(own->messenger(), &messenger);
    PluginRegistrar* links = registry.GetRegistrarForPlugin("AppLinksPlugin");
    EXPECT_NE(links, own);
    own->AddPlugin(std::make_unique<NotingPlugin>(&gone, "xray"));
    links->AddPlugin(std::make_unique<NotingPlugin>(&gone, "links a"));
    links->AddPlugin(std::make_unique<NotingPlugin>(&gone, "links b"));
    EXPECT_TRUE(gone.empty());
  }
  // The later registrar goes first, and within it the later plugin.
  EXPECT_EQ(gone, (std::vector<std::string>{"links b", "links a", "xray"}));
}

}  // namespace
}  // namespace toolkit
