#include "core/log.h"

#include <QDebug>

namespace pm::core {

void logDebug(const QString& message) {
    qDebug().noquote() << message;
}

}  // namespace pm::core
