/*
 * Collects distinct handles and wraps them in a process attribute list, which the destructor
 * frees.
 */
#include "base/win32/inherited_handles.h"

#include <algorithm>

namespace quorvel {

InheritedHandles::InheritedHandles(std::initializer_list<HANDLE> handles) {
  for (HANDLE handle : handles) {
    if (handle && std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) handles_.push_back(handle);
  }
}

InheritedHandles::~InheritedHandles() {
  if (list_) DeleteProcThreadAttributeList(list_);
}

bool InheritedHandles::Build() {
  SIZE_T size = 0;
  // This call is expected to fail; it only reports the size needed.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  buffer_.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  // Set only after initialisation succeeded, so the destructor never deletes an uninitialised
  // list.
  list_ = list;
  // The list refers to the array in handles_, so this object must outlive the process creation.
  return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
}

}  // namespace quorvel
