/*
 * Turns a stop signal into one Qt signal by way of a pipe: the handler writes a byte, the notifier
 * wakes the event loop, and onReadable emits. The handler has no object to work on, so it reads
 * two sets of file-level atomics, which the constructor fills before it installs the handler. The
 * destructor puts the earlier actions back before it clears the pipe's end and closes the pipe.
 */
#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/errors.h"

namespace pm::platform {
namespace {

// What the handler reads: set before it is installed, cleared after it is taken away. A handler
// lives while stopSignalsLive holds.
std::atomic<int> stopPipeWriteEnd{-1};
std::array<std::atomic<bool>, StopSignals::kSignals.size()> stopSignalTaken{};
std::atomic<bool> stopSignalsLive{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads them");

// Async-signal-safe calls only (sigemptyset, sigaction, write), and errno as it found it.
void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < StopSignals::kSignals.size(); ++i) {
        // A signal that was ignored from the start is not marked, so it is not set to its default
        // action here.
        if (stopSignalTaken[i].load()) {
            sigaction(StopSignals::kSignals[i], &fallback, nullptr);
        }
    }
    if (const int fd = stopPipeWriteEnd.load(); fd >= 0) {
        const auto number = static_cast<unsigned char>(signalNumber);
        // The pipe does not block. Were it full, this byte would be lost, but the reader would
        // already have others to wake it.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (stopSignalsLive.exchange(true)) {
        throw core::StateError("stop signals: another handler of them lives");
    }
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        // A constructor that throws gets no destructor call, so the flag is given back here;
        // otherwise no later object could be made.
        stopSignalsLive = false;
        throw std::runtime_error(std::string("stop signals: no pipe: ") + std::strerror(error));
    }
    stopPipeWriteEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::onReadable);

    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    // One handler at a time: the others wait, and find the default action when it returns.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        sigaction(kSignals[i], nullptr, &current);
        // sa_handler means something only without SA_SIGINFO, hence the flag is tested first.
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        earlier_[i] = current;
        handled_[i] = true;
        // Marked before the handler is installed, because the signal may come right after.
        stopSignalTaken[i] = true;
        sigaction(kSignals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (handled_[i]) {
            // Unmarked first, so that a handler running for another signal does not put the
            // default action over the restored one.
            stopSignalTaken[i] = false;
            sigaction(kSignals[i], &earlier_[i], nullptr);
        }
    }
    stopPipeWriteEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    stopSignalsLive = false;
}

void StopSignals::onReadable() {
    unsigned char numbers[16];
    int first = 0;
    ssize_t count = 0;
    // Reads until the pipe is empty. Of the bytes 15 and 2 the first, 15, is kept; 0 can stand for
    // none, as no signal has that number.
    while ((count = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
        if (first == 0) {
            first = numbers[0];
        }
    }
    if (first != 0 && !told_) {
        told_ = true;
        emit requested(first);
    }
}

}  // namespace pm::platform
