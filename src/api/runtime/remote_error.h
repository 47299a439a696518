#pragma once

#include <QString>

#include <exception>
#include <string>

namespace pm::api {

// Base of every remote error record: the server's typed refusal, raised as the exception itself.
// `what()` is the record's text form.
class RemoteError : public std::exception {
  public:
    RemoteError() = default;
    RemoteError(const RemoteError&) = default;
    RemoteError& operator=(const RemoteError&) = default;
    ~RemoteError() override = default;

    virtual QString toString() const = 0;
    const char* what() const noexcept override;

    // Remote errors carry no state of their own here; the records compare their fields.
    bool operator==(const RemoteError&) const { return true; }

  private:
    mutable std::string what_;
};

}  // namespace pm::api
