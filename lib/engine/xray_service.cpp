/*
 * Remembers the server of the last connected state, passes statuses on to the stream, and runs the
 * platform's initialisation until it has succeeded once.
 */
#include "lib/engine/xray_service.h"

namespace app {

void BaseXrayService::updateConnectionStatus(ConnectionInfo info) {
  if (info.status == ConnectionStatus::connected) currentConfig_ = info.config;
  if (info.status == ConnectionStatus::disconnected) currentConfig_.reset();
  // After dispose the stream is closed, so late statuses are dropped.
  if (!stream_.isClosed()) stream_.add(std::move(info));
}

toolkit::Future<void> BaseXrayService::initialize() {
  if (initialized_) co_return;
  co_await initializePlatform();
  initialized_ = true;
}

void BaseXrayService::dispose() { stream_.close(); }

}  // namespace app
