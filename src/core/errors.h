#pragma once

#include <stdexcept>
#include <string>

namespace pm::core {

// The exception kinds of the program, named after the failures callers tell apart. Every one
// carries a message fit for a log line.

// A caller passed a value outside what the function accepts.
class ArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// An operation was called in a state that does not allow it (a stream listened to twice).
class StateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Integer division or modulo by zero.
class IntegerDivisionByZero : public std::domain_error {
  public:
    IntegerDivisionByZero() : std::domain_error("integer division by zero") {}
};

// A double that has no integer value (NaN or infinity) was converted to an integer.
class UnsupportedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text or a document that does not have the expected form.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A wait ended before its result arrived.
class TimeoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pm::core
