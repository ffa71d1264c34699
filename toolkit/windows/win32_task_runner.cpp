/*
 * Posts tasks through a link shared with the event loop, and recognizes its thread by the id taken
 * at construction.
 */
#include "toolkit/windows/win32_task_runner.h"

#include <utility>

namespace toolkit::windows {

Win32TaskRunner::Win32TaskRunner(EventLoop& loop) : thread_id_(GetCurrentThreadId()), loop_(loop.link()) {}

void Win32TaskRunner::PostTask(std::function<void()> task) { loop_->post(std::move(task)); }

bool Win32TaskRunner::RunsTasksOnCurrentThread() const { return GetCurrentThreadId() == thread_id_; }

}  // namespace toolkit::windows
