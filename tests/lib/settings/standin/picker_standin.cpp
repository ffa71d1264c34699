// A program that only runs: the process picker's tests look for it by name among the running
// processes. It ends when killed, at the latest after two minutes.
#include <windows.h>

int main() {
  Sleep(120000);
  return 0;
}
