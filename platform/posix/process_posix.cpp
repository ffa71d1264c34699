/*
 * Starts other programs with posix_spawn, either run to their end with their output collected or
 * left running on their own. Both ways go through spawn(), which puts the child in a process group
 * of its own. For a collected run, two threads drain the pipes while the calling thread polls for
 * the exit and the deadline; the threads are joined before the result is used.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_CLOEXEC) != 0) throw ProcessStartException(std::string("pipe: ") + std::strerror(errno));
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void closeWrite() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

// posix_spawn does not search PATH, so a relative path would depend on the current folder.
void checkProgram(const ProcessRequest& request) {
  if (!request.program.is_absolute()) throw ProcessStartException("program must be given by full path");
}

pid_t spawn(const ProcessRequest& request, Pipe* out, Pipe* err, bool ownGroup) {
  checkProgram(request);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // The copies made by dup2 lose the close-on-exec flag, so the child keeps 0, 1 and 2 while the
  // pipe ends and devnull themselves close when the program starts.
  posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  posix_spawn_file_actions_adddup2(&actions, out ? out->fd[1] : devnull, 1);
  posix_spawn_file_actions_adddup2(&actions, err ? err->fd[1] : devnull, 2);
  if (request.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid; this is what lets runProcess signal
    // -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<std::string> args;
  args.push_back(request.program.string());
  args.insert(args.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  // args must be complete by now: growing it could move the strings and leave these pointers
  // dangling. Program /bin/ls with argument -l gives {"/bin/ls", "-l", nullptr}.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (devnull >= 0) ::close(devnull);
  // posix_spawn returns its error number, so the text comes from rc and not from errno.
  if (rc != 0) throw ProcessStartException("cannot start " + request.program.filename().string() + ": " + std::strerror(rc));
  return pid;
}

void drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else return;
  }
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  Pipe out, err;
  pid_t pid = spawn(request, &out, &err, true);
  // While this process holds a write end, the readers never see the end of the stream and the
  // joins below would hang.
  out.closeWrite();
  err.closeWrite();
  ProcessResult result;
  // One thread per pipe: reading them in turn could deadlock once the child fills the pipe that is
  // not being read.
  std::thread outReader([&] { drain(out.fd[0], result.standardOutput); });
  std::thread errReader([&] { drain(err.fd[0], result.standardError); });

  std::optional<Clock::time_point> deadline;
  if (request.timeout) deadline = Clock::now() + *request.timeout;
  int status = 0;
  bool timedOut = false;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (deadline && Clock::now() >= *deadline) {
      timedOut = true;
      ::kill(-pid, SIGKILL);  // the whole group: the program and what it started
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (timedOut) ::kill(-pid, SIGKILL);
  outReader.join();
  errReader.join();
  if (timedOut) throw ProcessTimeoutException(result.standardOutput, result.standardError);
  // An exit code of 3 stays 3; death by signal 9 gives 128 + 9 = 137, as shells report it.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

int64_t startDetachedProcess(const ProcessRequest& request) {
  pid_t pid = spawn(request, nullptr, nullptr, true);
  // Reap it whenever it ends so that it leaves no zombie.
  std::thread([pid] {
    int status;
    ::waitpid(pid, &status, 0);
  }).detach();
  return pid;
}

int64_t currentProcessId() { return ::getpid(); }

}  // namespace platform
