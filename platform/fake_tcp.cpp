/*
 * Plays a TCP peer from memory. Received chunks wait in a queue, read() parks a single request,
 * and serve() brings the two together; it runs after whatever may settle a read: new bytes, the
 * peer's end, a close or the read itself.
 */
#include "platform/fake_tcp.h"

namespace platform {

void ScriptedTcpConnection::receive(std::string bytes) {
  // An empty chunk is not queued, because an empty read result means the end of the stream.
  if (!bytes.empty()) incoming_.push_back(std::move(bytes));
  serve();
}

void ScriptedTcpConnection::receiveEnd() {
  peerEnded_ = true;
  serve();
}

void ScriptedTcpConnection::serve() {
  if (!pending_) return;
  // Tested before the queue, so bytes still waiting are not delivered after close().
  if (closed_) {
    auto completer = pending_->completer;
    // Cleared before completing, so that code reacting to the result finds the connection ready
    // for another read().
    pending_.reset();
    completer.completeError(std::make_exception_ptr(SocketException(SocketException::Kind::Closed, "connection closed")));
    return;
  }
  if (incoming_.empty() && !peerEnded_) return;
  std::string chunk;
  if (!incoming_.empty()) {
    std::string& front = incoming_.front();
    // A read takes from one chunk only: with "hello" queued and maxBytes 3 it gets "hel", and the
    // next read gets "lo" even if more chunks follow.
    chunk = front.substr(0, pending_->maxBytes);
    front.erase(0, chunk.size());
    if (front.empty()) incoming_.pop_front();
  }
  auto completer = pending_->completer;
  pending_.reset();
  completer.complete(std::move(chunk));
}

toolkit::Future<void> ScriptedTcpConnection::write(std::string bytes, toolkit::Duration) {
  if (closed_) return toolkit::Future<void>::error(std::make_exception_ptr(SocketException(SocketException::Kind::Closed, "connection closed")));
  written_ += bytes;
  return toolkit::Future<void>::value();
}

toolkit::Future<std::string> ScriptedTcpConnection::read(size_t maxBytes, toolkit::Duration) {
  if (pending_) return toolkit::Future<std::string>::error(std::make_exception_ptr(std::logic_error("a read is already pending")));
  toolkit::Completer<std::string> completer;
  pending_ = PendingRead{maxBytes, completer};
  serve();
  return completer.future();
}

void ScriptedTcpConnection::close() {
  closed_ = true;
  serve();
}

toolkit::Future<std::shared_ptr<TcpConnection>> FakeTcpConnector::connect(std::string host, uint16_t port, toolkit::Duration) {
  // Counted before the handler runs, so refused attempts count too.
  ++connects_;
  try {
    return toolkit::Future<std::shared_ptr<TcpConnection>>::value(handler_(host, port));
  } catch (...) {
    return toolkit::Future<std::shared_ptr<TcpConnection>>::error(std::current_exception());
  }
}

}  // namespace platform
