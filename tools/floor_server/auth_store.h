#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "api/generated/records.h"
#include "core/clock.h"
#include "core/ordered_map.h"
#include "core/random.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// One trader of the floor: who signed in with which provider, and the account settings that
// live on the server.
struct Trader {
    QUuid id;
    QString provider;  // "github", "google", "apple"
    QString subject;   // the provider's name for the person
    QString email;
    std::optional<QString> handle;
    api::PushSettingsWire push;
    api::EmailSettingsWire emails;
    QString emailLanguage = QStringLiteral("en");
};

// What a valid access token stands for.
struct Grant {
    QUuid traderId;
    QUuid sessionId;
    std::int64_t expiresMs = 0;
};

// The outcome of looking at an access token.
enum class TokenCheck { valid, expired, invalid };

// The traders, their sessions and tokens. A session is one sign-in on one device: it holds the
// refresh token (rotated at every refresh; presenting an old one revokes the session, as a
// stolen token would) and the access tokens issued for it. For a short grace after a refresh,
// the token it presented is still taken, and so is every token issued for it since: a client
// whose answer was lost (its call timed out, or its event loop stalled past the time-out)
// refreshes again with the only token it holds, a late copy of that call included, instead of
// ending its session; the first of them to come back ends the others. Tokens are random and
// opaque; a refresh token reads "rt.<session>.<secret>" so that a malformed one is told from an
// unknown one.
class AuthStore final : public StateSection {
  public:
    struct Lifetimes {
        std::int64_t accessSeconds = 900;
        std::int64_t refreshSeconds = 30LL * 24 * 3600;
        // How long after a refresh the token it presented is still taken.
        std::int64_t refreshGraceSeconds = 300;
    };

    AuthStore(core::Clock& clock, Lifetimes lifetimes);

    // The trader of the provider's subject, created on first sign-in.
    Trader& traderFor(const QString& provider, const QString& subject, const QString& email);
    Trader* trader(const QUuid& id);
    // Every trader, in sign-up order.
    const core::InsertionOrderedMap<QUuid, Trader>& traders() const { return traders_; }

    // A new session of the trader and its first tokens.
    api::AuthSuccess signIn(const Trader& trader);
    // New tokens for the session of the refresh token; throws a Refusal with the refresh
    // token's remote error when it is not accepted.
    api::AuthSuccess refresh(const QString& refreshToken);

    TokenCheck check(const QString& accessToken, Grant* grant = nullptr) const;
    // Ends the session of the grant (its access and refresh tokens).
    void signOut(const QUuid& sessionId);
    // Forgets the trader and every session of it.
    void deleteTrader(const QUuid& traderId);

    // The traders and their sessions for the state file. Refresh secrets are kept as their
    // SHA-256 only, and access tokens not at all: after a restart a client refreshes.
    core::Json save() const override;
    void restore(const core::Json& json) override;

  private:
    struct Session {
        QUuid traderId;
        QString provider;
        QByteArray refreshSecretHash;  // SHA-256 of the secret: the server never keeps it
        std::int64_t refreshExpiresMs = 0;
        // The secret the last refresh presented, taken again until graceUntilMs, and the
        // secrets issued for it before the latest one, taken as long.
        QByteArray presentedSecretHash;
        std::vector<QByteArray> graceSecretHashes;
        std::int64_t graceUntilMs = 0;
        std::vector<QString> accessTokens;
    };

    api::AuthSuccess issue(const QUuid& sessionId, Session& session);
    bool inGrace(const Session& session) const { return now() < session.graceUntilMs; }
    bool issuedInGrace(const Session& session, const QByteArray& secretHash) const;
    QString randomText(int bytes);
    std::int64_t now() const { return clock_.nowMilliseconds(); }

    core::Clock& clock_;
    Lifetimes lifetimes_;
    core::InsertionOrderedMap<QUuid, Trader> traders_;
    std::unordered_map<QString, QUuid, core::KeyHash> traderBySubject_;  // "provider:subject"
    std::unordered_map<QUuid, Session, core::KeyHash> sessions_;
    std::unordered_map<QString, Grant, core::KeyHash> grants_;
};

}  // namespace pm::floor
