/*
 * Starts helper programs for the tests and finds, probes and guards the loopback ports they use.
 * LoggedChild spawns a process whose output goes to a log file, and its stop() uses waitFor to
 * give the process time to exit. Tests usually pick a port, start a child on it, then poll
 * portOpen until something accepts.
 */
#include "tests/lib/posix/peer_programs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace app::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

bool portOpen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(port);
  // This is a real connection, so the listener sees a client that connects and leaves without
  // sending anything.
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return open;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last check after the deadline, so even a zero limit tests the condition once.
  return condition();
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back.
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

LoggedChild::LoggedChild(std::vector<std::string> argv, fs::path log, const std::map<std::string, std::string>& env)
    : log_(std::move(log)) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Inherited variables that `env` also sets are left out, so the child never gets two entries
    // for one key.
    if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
  std::vector<char*> args, envp;
  // These pointers refer into `argv` and `environment`; neither may change before the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1, or errors would go to the old standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

bool LoggedChild::running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

void LoggedChild::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The successful waitpid also reaps the child; after 3 s without an exit, SIGKILL follows.
  if (!waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::string LoggedChild::output() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SocksPortLock::SocksPortLock() {
  fd_ = ::open("/tmp/quorvel-socks-10808.lock", O_CREAT | O_RDWR, 0666);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

SocksPortLock::~SocksPortLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace app::testing
