/*
 * Keeps traders, their sign-in sessions and the tokens issued for them. Signing in opens a
 * session, and both it and a refresh end in issue(), which grants a new access token and replaces
 * the session's refresh secret, kept only as a hash. The trader index must agree with the trader
 * records, and the grants with their sessions' token lists, so removals go through signOut() and
 * deleteTrader(), which clear both sides. Times are compared in milliseconds.
 */
#include "floor_server/auth_store.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

// The tokens a grace keeps beside the latest one, for as many lost answers in a row.
constexpr std::size_t kMaxGraceSecrets = 8;

QByteArray secretHash(const QString& secret) {
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace

AuthStore::AuthStore(core::Clock& clock, Lifetimes lifetimes)
    : clock_(clock), lifetimes_(lifetimes) {}

QString AuthStore::randomText(int bytes) {
    // The URL-safe alphabet has no dot, so a secret never adds a part when refresh() splits a
    // token at its dots. 32 bytes give 43 characters once the padding is dropped.
    return QString::fromLatin1(core::RandomSource::secure().nextBytes(bytes).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Trader& AuthStore::traderFor(const QString& provider, const QString& subject,
                             const QString& email) {
    const QString key = provider + u':' + subject;
    if (const auto it = traderBySubject_.find(key); it != traderBySubject_.end()) {
        // Relies on every indexed id having a trader record. A returning trader keeps the email of
        // the first sign-in; the one passed now is ignored.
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
    // Copied before the call, as arguments are evaluated in no fixed order and the trader could be
    // moved from before its id is read.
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

// Overwrites the session's refresh hash and renews its refresh expiry, so a caller must first save
// whatever it still needs of the old values. Access tokens issued earlier and not yet expired stay
// valid beside the new one.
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

// Each refresh replaces the secret, with a grace for lost answers. Say R1 is exchanged for R2 but
// the answer is lost: R1 comes again within the grace, R2's hash is set aside and R3 is issued,
// and now either is accepted. If R2 comes back, it is exchanged for R4 and the list is cleared, so
// R3 arriving later matches nothing and ends the session.
api::AuthSuccess AuthStore::refresh(const QString& refreshToken) {
    const QStringList parts = refreshToken.split(u'.');
    const QUuid sessionId = parts.size() == 3 ? QUuid::fromString(parts[1]) : QUuid();
    // The count is tested first, so the parts are not indexed in a shorter list. A null id also
    // stands for text that is no UUID.
    if (parts.size() != 3 || parts[0] != u"rt" || sessionId.isNull() || parts[2].isEmpty()) {
        throw refusal(api::RefreshTokenMalformedException{});
    }
    const auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) {
        throw refusal(api::RefreshTokenNotFoundException{});
    }
    Session& session = it->second;
    const QByteArray presented = secretHash(parts[2]);
    const bool issued = session.refreshSecretHash == presented || issuedInGrace(session, presented);
    if (!issued && inGrace(session) && session.presentedSecretHash == presented) {
        // The answer of the last refresh never reached the client: the token it issued stays
        // good beside the new one until one of them comes back.
        if (session.graceSecretHashes.size() >= kMaxGraceSecrets) {
            // The oldest hash goes first: with eight kept, a further retry makes the token behind
            // the front one unusable.
            session.graceSecretHashes.erase(session.graceSecretHashes.begin());
        }
        // Must come before issue(), which overwrites this hash. The retry leaves graceUntilMs as
        // it was, so repeating it doesn't lengthen the grace.
        session.graceSecretHashes.push_back(session.refreshSecretHash);
        return issue(sessionId, session);
    }
    if (!issued) {
        // An old refresh token came back after it was rotated: someone else may hold it.
        signOut(sessionId);
        throw refusal(api::RefreshTokenInvalidSecretException{});
    }
    if (session.refreshExpiresMs <= now()) {
        // Erases the session, so the reference to it must not be used from here on.
        signOut(sessionId);
        throw refusal(api::RefreshTokenExpiredException{});
    }
    session.presentedSecretHash = presented;
    session.graceSecretHashes.clear();
    // Capped by the expiry of the token just presented: with 10 s left and a grace of 60 s, the
    // grace lasts 10 s. It is worked out before issue() moves that expiry forward.
    session.graceUntilMs =
        std::min(now() + lifetimes_.refreshGraceSeconds * 1000, session.refreshExpiresMs);
    return issue(sessionId, session);
}

bool AuthStore::issuedInGrace(const Session& session, const QByteArray& secretHash) const {
    const auto& issued = session.graceSecretHashes;
    return inGrace(session) && std::find(issued.begin(), issued.end(), secretHash) != issued.end();
}

// Fills the grant for an expired token too, and leaves it untouched for an unknown one. An expired
// token turns invalid once its session issues again or ends, as its grant is then erased.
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
    // The session holds the only list of its access tokens, so their grants go before it does.
    for (const QString& token : it->second.accessTokens) {
        grants_.erase(token);
    }
    sessions_.erase(it);
}

void AuthStore::deleteTrader(const QUuid& traderId) {
    // The ids are gathered first because signOut() erases from sessions_, which would invalidate
    // the iterator of a loop over it.
    std::vector<QUuid> ended;
    for (const auto& [id, session] : sessions_) {
        if (session.traderId == traderId) {
            ended.push_back(id);
        }
    }
    for (const QUuid& id : ended) {
        signOut(id);
    }
    // The index key is built from the trader's record, so the record is removed last. The same
    // subject signing in later gets a new trader with a new id.
    if (const Trader* trader = traders_.find(traderId)) {
        traderBySubject_.erase(trader->provider + u':' + trader->subject);
    }
    traders_.remove(traderId);
}

}  // namespace pm::floor
