#include "floor_server/auth_store.h"

#include <QCryptographicHash>
#include <QDateTime>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

QByteArray secretHash(const QString& secret) {
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace

AuthStore::AuthStore(core::Clock& clock, Lifetimes lifetimes)
    : clock_(clock), lifetimes_(lifetimes) {}

QString AuthStore::randomText(int bytes) {
    return QString::fromLatin1(core::RandomSource::secure().nextBytes(bytes).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Trader& AuthStore::traderFor(const QString& provider, const QString& subject,
                             const QString& email) {
    const QString key = provider + u':' + subject;
    if (const auto it = traderBySubject_.find(key); it != traderBySubject_.end()) {
        return *traders_.find(it->second);
    }
    Trader trader;
    trader.id = QUuid::createUuid();
    trader.provider = provider;
    trader.subject = subject;
    trader.email = email;
    trader.emails.address = email;
    trader.emails.dailyRecap = true;
    trader.emails.weeklyDigest = true;
    trader.push = api::PushSettingsWire{
        .stops = true, .liquidation = true, .fills = true, .rank = true, .mentions = true};
    traderBySubject_[key] = trader.id;
    const QUuid id = trader.id;
    return traders_.insertOrAssign(id, std::move(trader));
}

Trader* AuthStore::trader(const QUuid& id) {
    return traders_.find(id);
}

api::AuthSuccess AuthStore::signIn(const Trader& trader) {
    const QUuid sessionId = QUuid::createUuid();
    Session& session = sessions_[sessionId];
    session.traderId = trader.id;
    session.provider = trader.provider;
    return issue(sessionId, session);
}

api::AuthSuccess AuthStore::issue(const QUuid& sessionId, Session& session) {
    // Expired access tokens of the session are forgotten as new ones are issued.
    std::erase_if(session.accessTokens, [this](const QString& token) {
        const auto it = grants_.find(token);
        if (it == grants_.end() || it->second.expiresMs <= now()) {
            grants_.erase(token);
            return true;
        }
        return false;
    });
    const QString accessToken = QStringLiteral("at.") + randomText(32);
    const std::int64_t accessExpires = now() + lifetimes_.accessSeconds * 1000;
    grants_[accessToken] = Grant{session.traderId, sessionId, accessExpires};
    session.accessTokens.push_back(accessToken);
    const QString refreshSecret = randomText(32);
    session.refreshSecretHash = secretHash(refreshSecret);
    session.refreshExpiresMs = now() + lifetimes_.refreshSeconds * 1000;

    api::AuthSuccess success;
    success.authStrategy = session.provider;
    success.token = accessToken;
    success.tokenExpiresAt = QDateTime::fromMSecsSinceEpoch(accessExpires, Qt::UTC);
    success.refreshToken = QStringLiteral("rt.") + uuidText(sessionId) + u'.' + refreshSecret;
    success.authUserId = session.traderId;
    success.scopeNames = {QStringLiteral("trader")};
    return success;
}

api::AuthSuccess AuthStore::refresh(const QString& refreshToken) {
    const QStringList parts = refreshToken.split(u'.');
    const QUuid sessionId = parts.size() == 3 ? QUuid::fromString(parts[1]) : QUuid();
    if (parts.size() != 3 || parts[0] != u"rt" || sessionId.isNull() || parts[2].isEmpty()) {
        throw refusal(api::RefreshTokenMalformedException{});
    }
    const auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) {
        throw refusal(api::RefreshTokenNotFoundException{});
    }
    Session& session = it->second;
    if (session.refreshSecretHash != secretHash(parts[2])) {
        // An old refresh token came back after it was rotated: someone else may hold it.
        signOut(sessionId);
        throw refusal(api::RefreshTokenInvalidSecretException{});
    }
    if (session.refreshExpiresMs <= now()) {
        signOut(sessionId);
        throw refusal(api::RefreshTokenExpiredException{});
    }
    return issue(sessionId, session);
}

TokenCheck AuthStore::check(const QString& accessToken, Grant* grant) const {
    const auto it = grants_.find(accessToken);
    if (it == grants_.end()) {
        return TokenCheck::invalid;
    }
    if (grant != nullptr) {
        *grant = it->second;
    }
    return it->second.expiresMs <= now() ? TokenCheck::expired : TokenCheck::valid;
}

void AuthStore::signOut(const QUuid& sessionId) {
    const auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) {
        return;
    }
    for (const QString& token : it->second.accessTokens) {
        grants_.erase(token);
    }
    sessions_.erase(it);
}

void AuthStore::deleteTrader(const QUuid& traderId) {
    std::vector<QUuid> ended;
    for (const auto& [id, session] : sessions_) {
        if (session.traderId == traderId) {
            ended.push_back(id);
        }
    }
    for (const QUuid& id : ended) {
        signOut(id);
    }
    if (const Trader* trader = traders_.find(traderId)) {
        traderBySubject_.erase(trader->provider + u':' + trader->subject);
    }
    traders_.remove(traderId);
}

}  // namespace pm::floor
