// Prints the English study texts that the study registry builds into the studies, as lines of
// the English text table (`<key> = "<text>"`), in table order. write_study_texts.py puts them
// into tables/en.txt.

#include <exception>
#include <iostream>

#include "app/i18n/tools/registry_study_texts.h"
#include "core/json.h"

namespace {

// A key of letters, digits, '_' and '.' stands bare; any other (a choice value with spaces or
// symbols) is written as a JSON string, as the table reader expects.
bool isBareKey(std::string_view key) {
    for (const char c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

}  // namespace

int main() {
    try {
        for (const auto& [key, text] : pm::app::i18n::registryStudyTexts()) {
            std::cout << (isBareKey(key) ? key : pm::core::Json(key).dump()) << " = "
                      << pm::core::Json(text).dump() << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "study_texts: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
