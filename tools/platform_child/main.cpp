// platform_child <command>...: runs the commands in order.
//   out:<text>   writes text and a line break to standard output
//   err:<text>   the same to standard error
//   args         writes every argument, one per line, each between [ and ]
//   cwd          writes the current folder
//   sleep:<ms>   waits
//   touch:<path> creates an empty file
//   exit:<code>  ends with that exit code
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string command = argv[i];
    auto colon = command.find(':');
    std::string name = command.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : command.substr(colon + 1);
    if (name == "out") {
      std::printf("%s\n", value.c_str());
      std::fflush(stdout);
    } else if (name == "err") {
      std::fprintf(stderr, "%s\n", value.c_str());
    } else if (name == "args") {
      for (int j = 1; j < argc; ++j) std::printf("[%s]\n", argv[j]);
      std::fflush(stdout);
    } else if (name == "cwd") {
      std::printf("%s\n", std::filesystem::current_path().string().c_str());
      std::fflush(stdout);
    } else if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else if (name == "touch") {
      if (std::FILE* f = std::fopen(value.c_str(), "w")) std::fclose(f);
    } else if (name == "exit") {
      return std::atoi(value.c_str());
    }
  }
  return 0;
}
