/*
 * Records, for each named variable, its value and whether it was set at all, then puts the new
 * value; the destructor puts back or unsets accordingly. The environment belongs to the whole
 * process, so other code sees the change meanwhile.
 */
#pragma once

// Environment variables set for one test, the old values put back after it.

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace pm::test {

class ScopedEnvironment {
  public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QString>> values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qEnvironmentVariable(name));
            qputenv(name, value.toUtf8());
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, wasSet, value] : saved_) {
            if (wasSet) {
                qputenv(name, value.toUtf8());
            } else {
                qunsetenv(name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Names are kept as pointers, so they must outlive this object, as string literals do.
    std::vector<std::tuple<const char*, bool, QString>> saved_;
};

}  // namespace pm::test
