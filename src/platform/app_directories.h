#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pm::platform {

// Whether `folder` is this user's own: a folder, no link to one, of this user, that no other
// user may enter.
bool isPrivateFolder(const QString& folder);

// The folder of what no other user of the machine may reach while the program runs: its
// one-instance socket (whoever listened there first would get every later start's address, a
// sign-in's return among them) and its browser hand-off pages. The runtime folder Qt gives
// ($XDG_RUNTIME_DIR, or where that is unsound Qt's own in the temporary folder) when it is this
// user's own; else kPrivateRuntimeFolderName in this user's cache folder, made for it, where Qt
// gives none (another user made Qt's own first) or one of another user's, open to others or a
// link. `takes` may pass a sound folder over (a socket's address too long there) for the next.
// None when no folder is this user's own and taken; `refused` then names those passed over.
inline constexpr char kPrivateRuntimeFolderName[] = "plovermint-runtime";
std::optional<QString> privateRuntimeFolder(const std::function<bool(const QString&)>& takes = {},
                                            QString* refused = nullptr);

// The name that the program of a data folder goes by among this user's programs, on its
// one-instance socket and its hand-off pages: "plovermint" for the desktop's usual data folder
// (~/.local/share of `homeFolder`), else "plovermint-" and a digest of the data folder's path (a
// second trader's run on the same desktop, with a data folder of its own).
QString instanceNameFor(const QString& dataFolder, const QString& homeFolder);
// That of this process's data folder (QStandardPaths' generic data location).
QString instanceName();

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
