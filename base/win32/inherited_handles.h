// The attribute list with which a new process inherits only the handles named, not every
// inheritable handle this process holds at that moment (another child's pipe would stay open
// while the new one runs).
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

namespace quorvel {

class InheritedHandles {
 public:
  // Null handles and repeats are left out.
  explicit InheritedHandles(std::initializer_list<HANDLE> handles);
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles();

  bool empty() const { return handles_.empty(); }
  // Makes the list; false when a call failed (GetLastError tells why).
  bool Build();
  // For STARTUPINFOEX::lpAttributeList once built (with EXTENDED_STARTUPINFO_PRESENT).
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace quorvel
