/*
 * Lines travel from the innermost print zone outwards and reach standard output only if each
 * handler passes them on. The zones form one process-wide stack behind a mutex, which is held for
 * changing or copying the stack but not while handlers run. debugPrint splits and wraps its
 * message first, then sends each piece down the same path.
 */
#include "toolkit/foundation/print.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace toolkit {
namespace {

struct Zone {
  int id;
  PrintHandler handler;
};

std::mutex& zoneMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Zone>& zones() {
  static std::vector<Zone> stack;
  return stack;
}

void printToConsole(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Prints through the zones below index `depth` (the outer ones), then to the console.
void printOuter(const std::vector<Zone>& chain, std::size_t depth, std::string_view line) {
  if (depth == 0) {
    printToConsole(line);
    return;
  }
  // With two zones, depth 2 calls chain[1], whose parent calls chain[0], whose parent writes to
  // the console. The parent function refers to the caller's chain, so a handler must use it before
  // returning.
  const Zone& zone = chain[depth - 1];
  zone.handler(line, [&chain, depth](std::string_view passed) { printOuter(chain, depth - 1, passed); });
}

std::vector<std::string> wrapLine(const std::string& line, int width) {
  if (width <= 0 || int(line.size()) <= width) return {line};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (line.size() - start > std::size_t(width)) {
    // Searching from start + width lets a space just past the limit end a full line: "ab cd ef" at
    // width 5 gives "ab cd" and "ef". Without a usable space the word is cut at the width.
    std::size_t cut = line.rfind(' ', start + std::size_t(width));
    if (cut == std::string::npos || cut <= start) cut = start + std::size_t(width);
    out.push_back(line.substr(start, cut - start));
    start = cut < line.size() && line[cut] == ' ' ? cut + 1 : cut;
  }
  out.push_back(line.substr(start));
  return out;
}

}  // namespace

void print(std::string_view line) {
  std::vector<Zone> chain;
  {
    std::lock_guard lock(zoneMutex());
    chain = zones();
  }
  printOuter(chain, chain.size(), line);
}

PrintZone::PrintZone(PrintHandler handler) {
  static int nextId = 0;
  std::lock_guard lock(zoneMutex());
  id_ = ++nextId;
  zones().push_back({id_, std::move(handler)});
}

PrintZone::~PrintZone() {
  std::lock_guard lock(zoneMutex());
  // Matching by id lets zones end in any order.
  std::erase_if(zones(), [this](const Zone& z) { return z.id == id_; });
}

DebugPrintCallback& debugPrintCallback() {
  static DebugPrintCallback callback;
  return callback;
}

void debugPrint(const std::optional<std::string>& message, std::optional<int> wrapWidth) {
  const DebugPrintCallback callback = debugPrintCallback();
  if (callback) {
    callback(message, wrapWidth);
  } else {
    debugPrintDefault(message, wrapWidth);
  }
}

void debugPrintDefault(const std::optional<std::string>& message, std::optional<int> wrapWidth) {
  if (!message) return;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = message->find('\n', start);
    const std::string line = message->substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (const std::string& part : wrapLine(line, wrapWidth.value_or(0))) print(part);
    // Checked after printing, so "a\n" prints "a" and then an empty line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace toolkit
