// Replays a fuzz target's corpus: every file named on the command line, or every file in a named
// folder, goes once through the target's harness. A crash fails the test. In `fuzz_replays`,
// which holds every harness, the first argument names the target; a program of one harness
// (PM_FUZZ_REPLAY_ALONE) takes the files alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#ifdef PM_FUZZ_REPLAY_ALONE
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
#else
#include "harnesses.h"
#endif

namespace {

using Harness = int (*)(const uint8_t* data, size_t size);

int replayFile(Harness harness, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
#ifdef PM_FUZZ_REPLAY_ALONE
    const Harness harness = &LLVMFuzzerTestOneInput;
#else
    Harness harness = nullptr;
    for (const auto& [name, entry] : kFuzzHarnesses) {
        if (argc > 1 && std::strcmp(argv[1], name) == 0) {
            harness = entry;
        }
    }
    if (harness == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replays <fuzz target> <file or folder>...\n");
        return 2;
    }
    first = 2;
#endif
    int failures = 0;
    int count = 0;
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    failures += replayFile(harness, entry.path());
                    ++count;
                }
            }
        } else {
            failures += replayFile(harness, path);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return failures == 0 && count > 0 ? 0 : 1;
}
