/*
 * Switches the application's start at logon on and off through a scheduled task, by running
 * schtasks.exe and judging the outcome by its exit code. Switching on takes several steps: the
 * task document is written into a fresh folder, schtasks reads it from there, and the folder is
 * removed whether or not that worked. File work goes through runBlocking, and the process runs are
 * awaited.
 */
#include "lib/updater/windows_autostart.h"

#include <cstdlib>
#include <fstream>

#include "lib/updater/autostart_task.h"
#include "lib/updater/protected_work_folder.h"
#include "lib/updater/tree_removal.h"
#include "lib/updater/update_manifest.h"
#include "lib/utils/text.h"
#include "platform/crypto.h"
#include "toolkit/async/blocking.h"

#ifdef _WIN32
#include <windows.h>

#include "base/win32/wide_text.h"
#endif

namespace app {
namespace {

namespace fs = std::filesystem;

std::string environmentText(const char* name) {
#ifdef _WIN32
  const std::wstring wide = quorvel::Utf8ToWide(name);
  // With no buffer the call returns the size including the closing null, 6 for a value of five
  // characters; the second call returns the length without it, 5. An unset variable gives 0 and so
  // an empty text.
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(written);
  return quorvel::Utf8FromUtf16(value.c_str());
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}

// A new folder "quorvel_task<random>" in `parent`; never one that was there before.
fs::path createTaskFolder(const fs::path& parent) {
  for (int attempt = 0;; ++attempt) {
    const fs::path folder = parent / ("quorvel_task" + platform::toHex(platform::randomBytes(8)));
    // create_directory returns false for a folder that already exists, which leads to another
    // random name, nine tries in all. Other failures, such as a missing parent, throw at once.
    if (fs::create_directory(folder)) return folder;
    if (attempt >= 8) throw std::runtime_error("cannot create a folder for the task document");
  }
}

// The task document in a new folder inside the protected folder: the task scheduler reads it
// with the rights of the task, so no other program may change it before.
fs::path writeTaskDocument(const fs::path& machineDataDir, const std::string& document) {
  const fs::path folder = createTaskFolder(protectedWorkFolder(machineDataDir));
  // The caller learns the folder only from the return value, so a failure in here has to remove
  // it. The stream is declared inside the block and is therefore closed before the handler deletes
  // the folder.
  try {
    std::ofstream out(folder / "task.xml", std::ios::binary | std::ios::trunc);
    out.write(document.data(), static_cast<std::streamsize>(document.size()));
    out.close();
    // A failed open or write leaves its mark on the stream and close does not clear it, so this
    // one check covers all three steps.
    if (out.fail()) throw std::runtime_error("cannot write the task document");
  } catch (...) {
    removeTreeNoFollow(folder);
    throw;
  }
  return folder;
}

void failUnlessZero(const platform::ProcessResult& result) {
  if (result.exitCode != 0) throw AutostartError(trimUnicode("schtasks: " + result.standardOutput));
}

}  // namespace

WindowsAutostart::WindowsAutostart(platform::ProcessRunner& processes, const platform::Paths& paths,
                                   std::string taskUser)
    : processes_(processes), paths_(paths), taskUser_(std::move(taskUser)) {}

std::string WindowsAutostart::currentTaskUser() {
  return environmentText("USERDOMAIN") + "\\" + environmentText("USERNAME");
}

platform::ProcessRequest WindowsAutostart::schtasks(std::vector<std::string> arguments) const {
  platform::ProcessRequest start;
  // Named by full path from the system folder, never looked up on the search path.
  start.program = paths_.systemDir() / "schtasks.exe";
  start.arguments = std::move(arguments);
  return start;
}

toolkit::Future<bool> WindowsAutostart::isEnabled() {
  const platform::ProcessRequest start = schtasks(schtasksQueryArguments());
  const platform::ProcessResult result = co_await processes_.run(start);
  // Any exit code other than 0 counts as not enabled; only an exception from the run itself
  // reaches the caller.
  co_return result.exitCode == 0;
}

toolkit::Future<void> WindowsAutostart::setEnabled(bool enabled) {
  if (enabled) {
    co_await create();
  } else {
    co_await remove();
  }
}

// Uses members again after the first suspension, so this object has to outlive the returned
// future.
toolkit::Future<void> WindowsAutostart::create() {
  const fs::path exe = paths_.executablePath();
  const std::string document =
      utf16LeWithBom(autostartTaskXml(taskUser_, utf8FromPath(exe), utf8FromPath(exe.parent_path())));
  // The lambda holds its own copies of the folder and the document, so the blocking work reads
  // nothing from this object.
  auto write = [base = paths_.machineDataDir(), document] { return writeTaskDocument(base, document); };
  const fs::path folder = co_await toolkit::runBlocking(write);
  std::exception_ptr failure;
  platform::ProcessResult result;
  try {
    const platform::ProcessRequest start = schtasks(schtasksCreateArguments(utf8FromPath(folder / "task.xml")));
    result = co_await processes_.run(start);
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is stored, the folder
    // removed below, and the exception thrown again afterwards.
    failure = std::current_exception();
  }
  auto removeFolder = [folder] { removeTreeNoFollow(folder); };
  co_await toolkit::runBlocking(removeFolder);
  // This comes before the exit code check because after an exception `result` was never filled in.
  if (failure) std::rethrow_exception(failure);
  failUnlessZero(result);
}

toolkit::Future<void> WindowsAutostart::remove() {
  const platform::ProcessRequest start = schtasks(schtasksDeleteArguments());
  const platform::ProcessResult result = co_await processes_.run(start);
  // Unlike the query, a non-zero exit here is an error and carries the output of schtasks to the
  // caller.
  failUnlessZero(result);
}

}  // namespace app
