// Opens web pages for the screens on the channel "url_launcher": "launch" with {"url": text}
// answers true when the address went to the browser, false when it was refused or could not be
// opened; "canLaunch" with {"url"} answers whether it would be tried. Only the addresses that the
// embedder's check lets through are opened, through ShellExecuteW with the address as the file.
#pragma once

#include <functional>
#include <string>

#include "toolkit/channels/plugin_registrar.h"

namespace toolkit {

inline constexpr char kUrlLauncherChannel[] = "url_launcher";

// Whether an address may be opened at all.
using AddressCheck = std::function<bool(const std::string& url)>;
// Opens an address already checked; true on success. Called on the platform thread.
using OpenAddress = std::function<bool(const std::string& url)>;

void RegisterUrlLauncherPlugin(PluginRegistrar* registrar, AddressCheck launchable);
// The same with another way of opening (tests record instead of starting a browser).
void RegisterUrlLauncherPlugin(PluginRegistrar* registrar, AddressCheck launchable, OpenAddress open);

}  // namespace toolkit
