// Without libFuzzer (ordinary builds): runs a fuzz target over its seed corpus and over
// deterministic mutations of each seed (bit flips, truncations, insertions, duplications), so
// the normal test run exercises every target in a second or two.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, std::mt19937& rng) {
  static const char* kTokens[] = {"%", "%0", "&", "=", "\r\n", "--", "{", "}", "[", "]", "\"", "\\u00", ":", ",",
                                  "null", "1e999", "-0", "\xff", "\xc3", "count=", "ofs=", "req0___data__="};
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8)));
        break;
      case 1: s.resize(at); break;
      case 2: s.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      case 3:
        if (!s.empty()) s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16));
        break;
      case 4:
        if (at < s.size()) s.erase(at, 1 + rng() % 8);
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 2000;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--mutations=", 0) == 0) {
      mutations = std::stoi(arg.substr(12));
      continue;
    }
    std::filesystem::path p(arg);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p)) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  seeds.emplace_back();
  std::mt19937 rng(20261220);
  long runs = 0;
  for (const auto& s : seeds) {
    run(s);
    ++runs;
    std::string current = s;
    for (int m = 0; m < mutations; ++m) {
      current = (m % 8 == 0) ? s : mutate(current, rng);
      run(current);
      ++runs;
    }
  }
  std::printf("%ld inputs, no crash\n", runs);
  return 0;
}
