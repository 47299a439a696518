#pragma once

// A private session bus for a test: a dbus-daemon of its own with a minimal session-type
// configuration in a temporary folder, so that nothing of the machine's session (its
// distributors, its notification daemon) is on it. Connections to it are named and dropped
// with it.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace pm::test {

class PrivateSessionBus {
  public:
    PrivateSessionBus() : PrivateSessionBus(QString(), QProcessEnvironment::systemEnvironment()) {}

    // With `serviceDir`, a folder of D-Bus activation files that the bus starts programs from,
    // in `environment` (the daemon's own, which it hands the programs it starts).
    PrivateSessionBus(const QString& serviceDir, const QProcessEnvironment& environment) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !folder_.isValid()) {
            return;
        }
        const QString config = folder_.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        // A session-type bus that listens in the folder and lets every peer own any name.
        const QString text =
            QStringLiteral(
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:dir=%1</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "%2"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                .arg(folder_.path(), serviceDir.isEmpty()
                                         ? QString()
                                         : QStringLiteral("  <servicedir>%1</servicedir>\n")
                                               .arg(serviceDir.toHtmlEscaped()));
        file.write(text.toUtf8());
        file.close();
        process_.setProcessEnvironment(environment);
        process_.start(daemon,
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000)) {
            return;
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }

    ~PrivateSessionBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }

    bool running() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

    // A new connection of its own (its own unique name) to the bus.
    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    QString address_;
    QStringList names_;
};

}  // namespace pm::test
