// Runs a libFuzzer target without libFuzzer, for the sanitizer build: every file of the folders
// named on the command line as it is, then each grown to several megabytes (repeated line by
// line, and that Base64-encoded, as a large subscription would come), then a few megabytes of
// fixed pseudo-random bytes. A fault ends the program through the sanitizers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/utils/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kLargeInput = 4 * 1024 * 1024;

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string grown(const std::string& seed, size_t size) {
  std::string out;
  out.reserve(size + seed.size() + 1);
  while (!seed.empty() && out.size() < size) out += seed + "\n";
  return out;
}

std::string pseudoRandom(size_t size) {
  std::string out(size, '\0');
  uint32_t state = 2463534242u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      seeds.push_back(bytes.str());
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 1;
  }
  for (const auto& seed : seeds) run(seed);
  for (const auto& seed : seeds) {
    const std::string large = grown(seed, kLargeInput);
    run(large);
    run(app::base64Encode(large));
  }
  run(pseudoRandom(kLargeInput));
  std::printf("%zu seeds, each also at %zu bytes: no fault\n", seeds.size(), kLargeInput);
  return 0;
}
