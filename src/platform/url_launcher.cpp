#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <optional>
#include <set>

#include "core/log.h"

namespace pm::platform {

namespace {

// The reason a finished opener gives, or none when it succeeded.
std::optional<QString> failureOf(const QString& opener, int exitCode, QProcess::ExitStatus status) {
    const QString name = QFileInfo(opener).fileName();
    if (status == QProcess::CrashExit) {
        return name + QStringLiteral(" was stopped by a signal");
    }
    if (exitCode != 0) {
        return name + QStringLiteral(" ended with status ") + QString::number(exitCode);
    }
    return std::nullopt;
}

// The openers still running; never destroyed, as they may outlive every other object.
std::set<QProcess*>& runningOpeners() {
    static auto* const running = new std::set<QProcess*>;
    return *running;
}

}  // namespace

DesktopUrlLauncher::DesktopUrlLauncher()
    : DesktopUrlLauncher(QStandardPaths::findExecutable(QStringLiteral("xdg-open"))) {}

DesktopUrlLauncher::DesktopUrlLauncher(QString opener) : opener_(std::move(opener)) {}

bool DesktopUrlLauncher::open(const QUrl& url) {
    return openWatched(url, {});
}

bool DesktopUrlLauncher::openWatched(const QUrl& url, LaunchFailed onFailed) {
    if (!url.isValid()) {
        return false;
    }
    if (opener_.isEmpty()) {
        return QDesktopServices::openUrl(url);
    }
    // Owned by nobody but itself: it goes once the opener ends, and a browser still open when
    // the program quits is left running, as a detached start would leave it. Until it ends it
    // stands in a list that lives as long as the process, so a quit while it runs (a stop
    // signal just after the browser took the address) loses sight of nothing.
    auto* process = new QProcess;
    runningOpeners().insert(process);
    process->setProgram(opener_);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // The handler's messages (a browser saying why it would not start) reach the program's own
    // terminal, and nothing breaks when the program's end closes the pipes.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const QString opener = opener_;
    const auto report = [onFailed = std::move(onFailed)](const QString& reason) {
        core::logDebug(QStringLiteral("url launcher: ") + reason);
        if (onFailed) {
            onFailed(reason);
        }
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, opener, report](int exitCode, QProcess::ExitStatus status) {
                         if (const auto failure = failureOf(opener, exitCode, status)) {
                             report(*failure);
                         }
                         runningOpeners().erase(process);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         // A started opener that fails ends in finished(); only a start that
                         // failed has no end to wait for.
                         if (error == QProcess::FailedToStart) {
                             report(QStringLiteral("could not start ") + process->program() +
                                    QStringLiteral(": ") + process->errorString());
                             runningOpeners().erase(process);
                             process->deleteLater();
                         }
                     });
    process->start();
    return true;
}

}  // namespace pm::platform
