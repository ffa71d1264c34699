/*
 * Replaces a file's content by way of a temporary file beside it: write and flush, run the hook,
 * rename over the target, sync the folder. A failed step throws SystemException with the call's
 * name and the bare file name, without the folder.
 */
#include "platform/atomic_file.h"

#include <string>

#include "base/durable_file.h"
#include "platform/errors.h"

namespace platform {
namespace {

using Step = quorvel::FileWriteFailure::Step;

// The names the failures have carried on each system.
#ifdef _WIN32
constexpr const char* kRenameCall = "MoveFileExW";
const char* failedCall(Step step) { return step == Step::kCreate ? "CreateFileW" : "write"; }
#else
constexpr const char* kRenameCall = "rename";
const char* failedCall(Step step) {
  switch (step) {
    case Step::kCreate: return "open";
    case Step::kWrite: return "write";
    case Step::kFlush: return "flush";
  }
  return "write";
}
#endif

}  // namespace

std::filesystem::path atomicTempPath(const std::filesystem::path& file) {
  auto tmp = file;
  // Appended to the whole name, so a.json gives a.json.tmp in the same folder.
  tmp += ".tmp";
  return tmp;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const long error = quorvel::MoveFileOver(from, to)) {
    throw SystemException(std::string(kRenameCall) + " " + to.filename().string(), error);
  }
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         const std::function<void()>& beforeRename) {
  const auto tmp = atomicTempPath(file);
  if (const auto failure = quorvel::WriteFileFlushed(tmp, bytes, 0600)) {
    // After a failed create there is no file of this call to remove. Errors of the removal are
    // dropped so that the write's own failure gets reported.
    if (failure->step != Step::kCreate) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
    }
    throw SystemException(std::string(failedCall(failure->step)) + " " + tmp.filename().string(), failure->code);
  }
  if (beforeRename) beforeRename();
  replaceFile(tmp, file);
  quorvel::SyncFolder(file.parent_path());
}

}  // namespace platform
