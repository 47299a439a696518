#pragma once

#include <QObject>

namespace pm::core {

// A deleter for std::unique_ptr that leaves a QObject to the event loop: for an object whose own
// signal or timer may still be running when its owner lets it go (a reply, a job).
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace pm::core
