#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace pm::platform {

// One running program per data folder. The desktop starts a second process for every
// "plovermint:" address (the sign-in callback); that process hands its address to the running one
// over a local socket in the user's runtime folder and exits. The socket is named after the
// folder that holds the program's state ($XDG_DATA_HOME), so that a program started with a state
// folder of its own (a second trader's run on the same desktop) runs beside the first instead of
// handing over to it.
//
// Messages are one line of at most 8 KiB: an address, or "activate" (a plain second start),
// followed by a tab and the desktop's activation token when the second process had one
// (window_activation.h). Addresses that the claim function takes (the waiting sign-in sheet) go
// there; any other address comes out as unclaimed(). Every such message then asks for the main
// window to come forward (activateRequested), with its token: the trader acted elsewhere for
// this. "push" (a start by the session bus for a push message) brings nothing forward: the
// trader did nothing, and the running program shows the message as a notification.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kMaxMessage = 8 * 1024;
    static inline const QString kActivate = QStringLiteral("activate");
    static inline const QString kPushActivation = QStringLiteral("push");

    // On the socket of this process's data folder (defaultSocketPath()).
    SingleInstance();
    // On `socketPath`; with none the program runs without the hand-over: listen() says so and
    // refuses.
    explicit SingleInstance(std::optional<QString> socketPath);
    ~SingleInstance() override;

    // The socket of the data folder that QStandardPaths gives this process, in the folder that
    // privateRuntimeFolder() chooses (app_directories.h), where its address fits. None when no
    // folder is this user's own; `why` then says which were refused.
    static std::optional<QString> defaultSocketPath(QString* why = nullptr);
    // The data folder's instance name (instanceNameFor, app_directories.h) and ".socket" in
    // `runtimeFolder`: "plovermint.socket" for the desktop's usual data folder.
    static QString socketPathFor(const QString& runtimeFolder, const QString& dataFolder,
                                 const QString& homeFolder);

    // The message a process started with `arguments` (without the program name) hands on: its
    // first "plovermint:" address, else "activate".
    static QString messageFor(const QStringList& arguments, const QString& scheme);

    // Hands `message` (and the activation token, when not empty) to a running instance; true
    // when one took it (this process should exit).
    static bool handOff(const QString& socketPath, const QString& message,
                        const QString& activationToken = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Listens for later starts; a socket file left by a crashed instance is replaced. False
    // when the socket cannot be made.
    bool listen();
    bool isListening() const { return server_.isListening(); }

    // Who takes addresses first (the web sign-in sheet's deliver()).
    void setClaim(std::function<bool(const QUrl&)> claim) { claim_ = std::move(claim); }

    // A message as if it had arrived on the socket (the program's own start argument), without
    // the token part.
    void handleMessage(const QString& message, const QString& activationToken = {});

  signals:
    // After every message but "push": bring the main window forward, with the token (may be
    // empty).
    void activateRequested(const QString& activationToken);
    void unclaimed(const QUrl& url);
    // A start by the session bus for a push message reached this running program.
    void pushActivation();

  private:
    void onNewConnection();

    std::optional<QString> socketPath_;
    QLocalServer server_;
    std::function<bool(const QUrl&)> claim_;
};

}  // namespace pm::platform
