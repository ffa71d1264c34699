/*
 * Handles requests to open an address, with the check and the opening passed in as functions. A
 * request goes through the method name, the "url" argument and the check in that order, and only a
 * launch that gets past all three reaches the opener. Registration without an opener uses the
 * shell.
 */
#include "toolkit/windows/plugins/url_launcher/url_launcher_plugin.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>

#include "base/win32/wide_text.h"
#include "toolkit/channels/method_channel.h"

namespace toolkit {
namespace {

bool ShellOpen(const std::string& url) {
  const std::wstring address = quorvel::WideFromUtf8(url, quorvel::MalformedText::kReject);
  if (address.empty()) return false;
  // Shell extensions may need COM. This fails if the thread already runs in another mode; the
  // address is then opened anyway and there is nothing to undo. S_FALSE counts as success and
  // needs its CoUninitialize too.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(init)) CoUninitialize();
  // The returned value is not a real handle: above 32 means success, while 2, for a file not
  // found, gives false.
  return code > 32;
}

// Null covers missing arguments, arguments that are no map, a missing key and a value that is not
// text. The result points into the call's arguments and must not outlive them.
const std::string* UrlArgument(const MethodCall& call) {
  const auto* map = call.arguments() ? std::get_if<EncodableMap>(call.arguments()) : nullptr;
  if (map == nullptr) return nullptr;
  const auto found = map->find(EncodableValue("url"));
  return found == map->end() ? nullptr : std::get_if<std::string>(&found->second);
}

class UrlLauncherPlugin : public Plugin {
 public:
  UrlLauncherPlugin(BinaryMessenger* messenger, AddressCheck launchable, OpenAddress open)
      : channel_(messenger, kUrlLauncherChannel) {
    channel_.SetMethodCallHandler([launchable = std::move(launchable), open = std::move(open)](
                                      const MethodCall& call, std::unique_ptr<MethodResult> result) {
      const bool known = call.method_name() == "launch" || call.method_name() == "canLaunch";
      if (!known) return result->NotImplemented();
      const std::string* url = UrlArgument(call);
      if (url == nullptr) return result->Error("argument_error", "a \"url\" text is expected");
      // A refused address is answered with false, not an error, for both methods.
      if (!launchable(*url)) return result->Success(EncodableValue(false));
      if (call.method_name() == "canLaunch") return result->Success(EncodableValue(true));
      // Opened on the platform thread: no answer can outlive the plugin and its messenger.
      result->Success(EncodableValue(open(*url)));
    });
  }
  ~UrlLauncherPlugin() override { channel_.SetMethodCallHandler(nullptr); }

 private:
  MethodChannel channel_;
};

}  // namespace

void RegisterUrlLauncherPlugin(PluginRegistrar* registrar, AddressCheck launchable) {
  RegisterUrlLauncherPlugin(registrar, std::move(launchable), ShellOpen);
}

void RegisterUrlLauncherPlugin(PluginRegistrar* registrar, AddressCheck launchable, OpenAddress open) {
  registrar->AddPlugin(
      std::make_unique<UrlLauncherPlugin>(registrar->messenger(), std::move(launchable), std::move(open)));
}

}  // namespace toolkit
