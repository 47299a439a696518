// Prints the CLDR plural categories that ICU's cardinal rule uses for each language tag given:
// "he: one two other". The table check asks it.

#include "app/i18n/plural_rule.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    using namespace pm::app::i18n;
    try {
        for (int i = 1; i < argc; ++i) {
            std::cout << argv[i] << ':';
            for (const PluralCategory category : PluralRule(argv[i]).categories())
                std::cout << ' ' << pluralCategoryName(category);
            std::cout << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "plural_categories: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
