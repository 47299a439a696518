#pragma once

#include <stdexcept>
#include <string>

namespace pm::app::i18n {

// A text function was called with a missing, unknown or repeated argument name, or with a text
// where a count is needed. No text is built.
class TextArgumentError : public std::invalid_argument {
  public:
    explicit TextArgumentError(const std::string& what) : std::invalid_argument(what) {}
};

}  // namespace pm::app::i18n
