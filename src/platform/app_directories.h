#pragma once

#include <QString>

namespace pm::platform {

// Folders the program keeps its files in.
class AppDirectories {
  public:
    virtual ~AppDirectories() = default;
    // The application-support folder (stored assistant chats, caches); created on first use.
    // Throws std::runtime_error when it cannot be created.
    virtual QString applicationSupportDirectory() = 0;
};

// The platform's per-user application data folder (QStandardPaths::AppDataLocation).
class StandardAppDirectories final : public AppDirectories {
  public:
    QString applicationSupportDirectory() override;
};

// For tests: a given folder (usually a QTemporaryDir's).
class FixedAppDirectories final : public AppDirectories {
  public:
    explicit FixedAppDirectories(QString path) : path_(std::move(path)) {}
    QString applicationSupportDirectory() override;

  private:
    QString path_;
};

}  // namespace pm::platform
