#include "api/client_exceptions.h"

namespace pm::api {

CorvaneClientException::CorvaneClientException(QString message, int statusCode)
    : message_(std::move(message)), statusCode_(statusCode), what_(toString().toStdString()) {}

QString CorvaneClientException::toString() const {
    return QStringLiteral("CorvaneClientException: ") + message_ +
           QStringLiteral(", statusCode = ") + QString::number(statusCode_);
}

}  // namespace pm::api
