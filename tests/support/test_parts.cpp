#include "support/test_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::test {
namespace {

std::optional<std::string> takeArgument(int& argc, char** argv, std::string_view name) {
    std::optional<std::string> value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.substr(0, name.size()) == name) {
            value = std::string(argument.substr(name.size()));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

std::vector<std::string> splitParts(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start) {
            parts.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The part (a folder relative to the source tree) of the file a test is defined in: the longest
// part whose path the file's folder holds. The file's path may be absolute or relative to the
// build folder, so only its folders from the part on are compared.
std::optional<std::string> partOf(std::string_view file, const std::vector<std::string>& parts) {
    const std::string folder = "/" + std::string(file.substr(0, file.rfind('/') + 1));
    std::optional<std::string> best;
    for (const std::string& part : parts) {
        if (folder.find("/" + part + "/") != std::string::npos &&
            (!best || part.size() > best->size())) {
            best = part;
        }
    }
    return best;
}

bool partRun = false;

}  // namespace

bool selectTestPart(int& argc, char** argv) {
    const std::optional<std::string> part = takeArgument(argc, argv, "--pm_part=");
    const std::optional<std::string> all = takeArgument(argc, argv, "--pm_parts=");
    const std::vector<std::string> alone =
        splitParts(takeArgument(argc, argv, "--pm_alone=").value_or(""));
    const std::optional<std::string> one = takeArgument(argc, argv, "--pm_test=");
    if (!part) {
        return true;
    }
    partRun = true;
    const std::vector<std::string> parts = splitParts(all.value_or(*part));
    std::vector<std::string> chosen;
    std::vector<std::string> ofThePart;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::optional<std::string> owner = partOf(test.file(), parts);
            if (!owner) {
                std::fprintf(stderr, "%s.%s (%s) is in no part of this program: %s\n", suite.name(),
                             test.name(), test.file(), all.value_or("").c_str());
                return false;
            }
            if (*owner != *part) {
                continue;
            }
            const std::string name = std::string(suite.name()) + "." + test.name();
            ofThePart.push_back(name);
            const bool isAlone = std::find(alone.begin(), alone.end(), name) != alone.end();
            if (one ? name == *one : !isAlone) {
                chosen.push_back(name);
            }
        }
    }
    // A test that runs alone, or is named to, must be one of the part's: a name that no longer
    // matches would leave it running nowhere.
    for (const std::string& name : one ? std::vector<std::string>{*one} : alone) {
        if (std::find(ofThePart.begin(), ofThePart.end(), name) == ofThePart.end()) {
            std::fprintf(stderr, "the part %s has no test %s\n", part->c_str(), name.c_str());
            return false;
        }
    }
    // A part that finds none of its tests would pass having run nothing.
    if (chosen.empty()) {
        std::fprintf(stderr, "the part %s of this program has no tests\n", part->c_str());
        return false;
    }
    std::string filter;
    for (const std::string& name : chosen) {
        filter += (filter.empty() ? "" : ":") + name;
    }
    GTEST_FLAG_SET(filter, filter);
    return true;
}

bool runsAPart() {
    return partRun;
}

}  // namespace pm::test
