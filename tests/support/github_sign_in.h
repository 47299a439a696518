#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>

#include "api/generated/records.h"

namespace pm::test {

// A GitHub sign-in of `user` whose token lasts a day from `nowMs`: what the session of a trader
// signed in for a test holds.
inline api::AuthSuccess dayLongGithubSignIn(std::int64_t nowMs, const QUuid& user) {
    return {.authStrategy = QStringLiteral("github"),
            .token = QStringLiteral("t"),
            .tokenExpiresAt = QDateTime::fromMSecsSinceEpoch(nowMs + 86'400'000),
            .refreshToken = QStringLiteral("r"),
            .authUserId = user,
            .scopeNames = {}};
}

}  // namespace pm::test
