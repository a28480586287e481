// Runs a fuzz target without libFuzzer, so that any compiler and the
// sanitizer builds check its contract: every file of the corpus directories
// given, then (with --mutants N) N deterministic mutations of each file.
// A broken contract aborts; the input that did it is printed in hex first.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so
// both are asked.
#define DESKHAND_REPLAY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DESKHAND_REPLAY_ASAN 1
#endif
#ifdef DESKHAND_REPLAY_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a target may leave it out: its address is then null, which main tests before the call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Both are globals because the signal handler and the sanitizer's callback get no argument that
// could carry the input.
std::string current;       // the input being run
std::string currentName;

// Builds the whole text first and hands it to descriptor 2 in one write, past stdio's buffers,
// since the process is about to die. The heading gives the full size even when only the first 4096
// bytes are shown.
void printCurrent() {
  std::string text = "input " + currentName + " (" + std::to_string(current.size()) + " bytes):";
  size_t shown = std::min<size_t>(current.size(), 4096);
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < shown; ++i) {
    if (i % 32 == 0) text += "\n  ";
    unsigned char c = static_cast<unsigned char>(current[i]);
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  text += '\n';
  ssize_t ignored = write(2, text.data(), text.size());
  (void)ignored;
}

// The default action goes back before the second raise, so the process still dies of SIGABRT and
// its caller sees the failure; with this handler left in place the raise would only lead here
// again.
void onAbort(int) {
  printCurrent();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

// The target reads the copy in current, so what printCurrent shows is the very buffer the target
// was given.
void run(const std::string& input, const std::string& name) {
  current = input;
  currentName = name;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(current.data()), current.size());
}

// One mutation of the kinds libFuzzer makes most: flip, replace, insert,
// erase, duplicate a slice, splice in a "dictionary" byte.
std::string mutate(const std::string& seed, std::mt19937_64& rng) {
  static const unsigned char interesting[] = {0x00, 0x0a, 0x0d, 0x22, 0x2b, 0x2d, 0x2e, 0x30,
                                              0x39, 0x3d, 0x5b, 0x5c, 0x5d, 0x7b, 0x7d, 0x7f,
                                              0x80, 0xbf, 0xc0, 0xe0, 0xed, 0xef, 0xf0, 0xf4,
                                              0xf8, 0xff, 0x7c, 0x2f, 0x41, 0x65};
  std::string s = seed;
  // One to four steps, each working on the result of the one before.
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < steps; ++k) {
    // The position may equal the size, which lets the inserts append. The cases that need an
    // existing byte test for that and then change nothing, so on an empty string only the inserts
    // act.
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(s[pos] ^ (1u << (rng() % 8)));
        break;
      case 1:
        if (!s.empty() && pos < s.size())
          s[pos] = static_cast<char>(interesting[rng() % sizeof interesting]);
        break;
      case 2:
        s.insert(pos, 1, static_cast<char>(interesting[rng() % sizeof interesting]));
        break;
      case 3:
        // Erases one to eight bytes but never past the end: with three bytes left it takes one to
        // three.
        if (pos < s.size()) s.erase(pos, 1 + rng() % std::min<size_t>(8, s.size() - pos));
        break;
      case 4:
        if (pos < s.size()) {
          size_t len = 1 + rng() % std::min<size_t>(16, s.size() - pos);
          std::string slice = s.substr(pos, len);
          s.insert(rng() % (s.size() + 1), slice);
        }
        break;
      default:
        s.insert(pos, 1, static_cast<char>(rng() % 256));
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the arguments are read, because the target gets pointers to argc and argv and may
  // change them.
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::signal(SIGABRT, onAbort);
#ifdef DESKHAND_REPLAY_ASAN
  // AddressSanitizer can end the process without raising SIGABRT, so it needs its own way to
  // printCurrent.
  __sanitizer_set_death_callback(printCurrent);
#endif
  long mutants = 0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutants") == 0 && i + 1 < argc) {
      mutants = std::strtol(argv[++i], nullptr, 10);
      continue;
    }
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& entry : std::filesystem::directory_iterator(p))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(p);
    }
  }
  // Directory order is unspecified, and one generator serves all files in turn: sorting keeps each
  // file's mutants the same from run to run.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files given\n");
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    // seeds stays parallel to files, index for index; the mutant loop relies on it for the names.
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    run(seeds.back(), f.filename().string());
  }
  // A fixed seed with plain remainders, not library distributions, gives the same sequence with
  // any standard library.
  std::mt19937_64 rng(0x5eed);
  for (size_t i = 0; i < seeds.size(); ++i)
    for (long m = 0; m < mutants; ++m)
      run(mutate(seeds[i], rng), files[i].filename().string() + " mutant " + std::to_string(m));
  // Each file counts once for itself and once per mutant: 3 files with 10 mutants make 33 inputs.
  std::printf("%zu corpus files and %ld mutants each: %zu inputs, all contracts held\n",
              files.size(), mutants, files.size() * (1 + static_cast<size_t>(mutants)));
  return 0;
}
