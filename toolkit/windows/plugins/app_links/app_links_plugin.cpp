/*
 * Answers the channel with the link found on the program's command line. The command line is read
 * once, when the plugin is constructed, and the handler holds its own copy of the result. Both
 * method names get that same answer.
 */
#include "toolkit/windows/plugins/app_links/app_links_plugin.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "base/win32/wide_text.h"
#include "toolkit/channels/method_channel.h"

namespace toolkit {
namespace {

// A link is an argument with a scheme ("name:..."), never an option or a plain path.
std::string LinkFromCommandLine() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string link;
  // Skips the program name and stops at the first link. If parsing fails, args is null and the
  // link stays empty.
  for (int i = 1; args != nullptr && i < count && link.empty(); ++i) {
    const std::wstring arg = args[i];
    const size_t colon = arg.find(L"://");
    if (colon != std::wstring::npos && colon > 1 && arg[0] != L'-') link = quorvel::Utf8FromWide(arg);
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
