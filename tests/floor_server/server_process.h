#pragma once

// A local server's program run as the run command runs it, as a process of its own: its port,
// its stops by signal and how they ended, a full disk of its own, and the most memory it held.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <optional>

#include "support/run_task.h"

namespace pm::test {

// One server program, started as the run command starts it, on a port kept across restarts.
class ServerProcess {
  public:
    ServerProcess(QString program, QStringList arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)) {}
    ~ServerProcess() { stop(SIGKILL); }

    void setArguments(QStringList arguments) { arguments_ = std::move(arguments); }
    // The next starts run in `environment` (the test's own otherwise).
    void setEnvironment(QProcessEnvironment environment) { environment_ = std::move(environment); }
    // The next starts write no file past `bytes` (a full disk, as test::FileSizeLimit makes it).
    void limitFileSize(rlim_t bytes) { fileSizeLimit_ = bytes; }

    void start() {
        QStringList arguments = arguments_;
        arguments << QStringLiteral("--port") << QString::number(port_);
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        if (environment_) {
            process_->setProcessEnvironment(*environment_);
        }
        if (fileSizeLimit_) {
            process_->setChildProcessModifier([bytes = *fileSizeLimit_] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = bytes;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process_->start(program_, arguments);
        ASSERT_TRUE(process_->waitForStarted()) << program_.toStdString();
        const QRegularExpression listening(QStringLiteral("listening on http://127.0.0.1:(\\d+)/"));
        ASSERT_TRUE(processEventsUntil(
            [&] {
                output_ += process_->readAllStandardOutput();
                return listening.match(QString::fromUtf8(output_)).hasMatch() ||
                       process_->state() == QProcess::NotRunning;
            },
            std::chrono::seconds(20)))
            << program_.toStdString();
        const auto match = listening.match(QString::fromUtf8(output_));
        ASSERT_TRUE(match.hasMatch()) << process_->readAllStandardError().toStdString();
        port_ = static_cast<quint16>(match.captured(1).toUInt());
        output_.clear();
    }
    // SIGTERM: the run's end; SIGKILL: a crash of the server itself.
    void stop(int signal) {
        if (!process_ || process_->state() == QProcess::NotRunning) {
            return;
        }
        ::kill(static_cast<pid_t>(process_->processId()), signal);
        processEventsUntil([&] { return process_->state() == QProcess::NotRunning; },
                           std::chrono::seconds(10));
        stderr_ = process_->readAllStandardError();
        exitCode_ = process_->exitStatus() == QProcess::NormalExit
                        ? std::optional<int>(process_->exitCode())
                        : std::nullopt;
        process_.reset();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    quint16 port() const { return port_; }
    const QByteArray& lastStderr() const { return stderr_; }
    // How the last run ended: its exit status, or none when a signal ended it.
    std::optional<int> lastExitCode() const { return exitCode_; }
    // The most memory the running server has held at once (its resident set's peak), in
    // kilobytes; 0 when it does not run.
    qint64 peakResidentKb() const {
        if (!process_) {
            return 0;
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(process_->processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return 0;
    }

  private:
    QString program_;
    QStringList arguments_;
    quint16 port_ = 0;
    std::optional<rlim_t> fileSizeLimit_;
    std::optional<QProcessEnvironment> environment_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    QByteArray stderr_;
    std::optional<int> exitCode_;
};

}  // namespace pm::test
