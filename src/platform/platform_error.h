#pragma once

#include <QString>
#include <stdexcept>

namespace pm::platform {

// A failure reported by a platform service, with a code that callers tell apart ("CANCELED" for
// a closed sign-in sheet, "canceled" for an abandoned Google sign-in) and a message for logs.
class PlatformError : public std::runtime_error {
  public:
    PlatformError(QString code, const QString& message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
          code_(std::move(code)) {}
    const QString& code() const { return code_; }

  private:
    QString code_;
};

}  // namespace pm::platform
