#include "app/screens/shown_poller.h"

#include <QEvent>

namespace pm::app::screens {

ShownPoller::ShownPoller(QWidget& screen, Options options)
    : QObject(&screen), screen_(&screen), options_(std::move(options)) {
    screen.installEventFilter(this);
    if (screen.isVisible()) {
        // Made while shown: the show event has passed already.
        setTicking(true);
    }
}

ShownPoller::~ShownPoller() = default;

bool ShownPoller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screen_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // A hide event also comes when the window or a parent hides; isVisible says which.
        setTicking(event->type() == QEvent::Show && screen_->isVisible());
    }
    return QObject::eventFilter(watched, event);
}

void ShownPoller::setTicking(bool ticking) {
    if (ticking == ticking_) {
        return;
    }
    ticking_ = ticking;
    poll_.cancel();
    if (!ticking) {
        return;
    }
    core::TimerFactory& timers =
        options_.timers != nullptr ? *options_.timers : core::Clock::system();
    poll_ = timers.periodic(options_.interval, [this] {
        if (options_.load) {
            options_.load();
        }
    });
    if (options_.load) {
        options_.load();
    }
}

}  // namespace pm::app::screens
