// Every fuzz target's harness in one libFuzzer binary, the fuzz build's `fuzz_all`, so that they
// are compiled and linked once: each `<target>_fuzzer` is a link to it, and the name the binary
// was started by picks the harness (libFuzzer starts its own workers by that name too).
// $PLOVERMINT_FUZZ_TARGET names the harness of a binary started by another name.
//
// $PLOVERMINT_FUZZ_STACK_DEPTH=0 leaves out what libFuzzer counts as coverage beside the edges,
// the deepest stack an input reached: that depth moves with where the stack starts (the address
// layout, the environment's size), so the same inputs would lead to other ones on another run.
// The fuzz smoke sets it, so that a build and its corpora give the same inputs everywhere.
//
// $PLOVERMINT_FUZZ_PLANT_TEXT=<text> plants a fault in every harness, for the tests of the smoke:
// an input holding that text fails a check, whose message holds the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "harnesses.h"
#include "support/fuzz_check.h"

// The lowest stack address an input reached, which libFuzzer sets to the stack at the call of
// each input and compares with it after the input (compiler-rt's coverage runtime).
extern "C" __attribute__((tls_model("initial-exec"))) __thread uintptr_t __sancov_lowest_stack;

namespace {

int (*chosen)(const uint8_t* data, size_t size) = nullptr;
bool countStackDepth = true;
std::string plantedText;
std::string plantedMessage;

std::string_view targetName(const char* started) {
    if (const char* named = std::getenv("PLOVERMINT_FUZZ_TARGET"); named != nullptr && *named) {
        return named;
    }
    std::string_view name = started != nullptr ? started : "";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    constexpr std::string_view suffix = "_fuzzer";
    if (name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string_view name = targetName(*argc > 0 ? (*argv)[0] : nullptr);
    for (const auto& [target, harness] : kFuzzHarnesses) {
        if (name == target) {
            chosen = harness;
        }
    }
    if (const char* depth = std::getenv("PLOVERMINT_FUZZ_STACK_DEPTH");
        depth != nullptr && std::string_view(depth) == "0") {
        countStackDepth = false;
    }
    if (const char* plant = std::getenv("PLOVERMINT_FUZZ_PLANT_TEXT"); plant != nullptr && *plant) {
        plantedText = plant;
        plantedMessage = "a planted fault: the input holds \"" + plantedText + "\"";
    }
    if (chosen == nullptr) {
        std::fprintf(stderr,
                     "fuzz_all: no fuzz target \"%.*s\": start it by a link named "
                     "<target>_fuzzer, or name the target in PLOVERMINT_FUZZ_TARGET\n",
                     static_cast<int>(name.size()), name.data());
        std::exit(2);
    }
    return 0;
}

// Without coverage of its own, so that the stack it finds at its start is the one libFuzzer set.
extern "C" __attribute__((no_sanitize("coverage"))) int LLVMFuzzerTestOneInput(const uint8_t* data,
                                                                               size_t size) {
    const uintptr_t initialStack = __sancov_lowest_stack;
    if (!plantedText.empty() &&
        memmem(data, size, plantedText.data(), plantedText.size()) != nullptr) {
        pm::test::fuzzCheckFailed(plantedMessage.c_str());
    }
    const int result = chosen(data, size);
    if (!countStackDepth) {
        __sancov_lowest_stack = initialStack;
    }
    return result;
}
