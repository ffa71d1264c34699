#include "toolkit/windows/plugins/app_links/app_links_plugin.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "toolkit/channels/method_channel.h"

namespace toolkit {
namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A link is an argument with a scheme ("name:..."), never an option or a plain path.
std::string LinkFromCommandLine() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string link;
  for (int i = 1; args != nullptr && i < count && link.empty(); ++i) {
    const std::wstring arg = args[i];
    const size_t colon = arg.find(L"://");
    if (colon != std::wstring::npos && colon > 1 && arg[0] != L'-') link = Utf8(arg);
  }
  if (args != nullptr) LocalFree(args);
  return link;
}

class AppLinksPlugin : public Plugin {
 public:
  explicit AppLinksPlugin(BinaryMessenger* messenger) : channel_(messenger, kAppLinksChannel) {
    const std::string link = LinkFromCommandLine();
    channel_.SetMethodCallHandler([link](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      if (call.method_name() == "getInitialLink" || call.method_name() == "getLatestLink") {
        result->Success(link.empty() ? EncodableValue() : EncodableValue(link));
      } else {
        result->NotImplemented();
      }
    });
  }
  ~AppLinksPlugin() override { channel_.SetMethodCallHandler(nullptr); }

 private:
  MethodChannel channel_;
};

}  // namespace

void RegisterAppLinksPlugin(PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<AppLinksPlugin>(registrar->messenger()));
}

}  // namespace toolkit
