#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/floor_identity.h"
#include "floor_server/floor_state_file.h"
#include "platform/web_push_crypto.h"

namespace pm::floor {

class AuthStore;
class CatalogStore;
class FloorPrefs;
struct FillNotice;
struct Trader;

// A value of a push text, formatted in each device's language: a text as it is, a number (a
// price with the contract's decimals, a count with none), or an amount of ZLD with its sign.
struct PushNumber {
    double value = 0;
    int decimals = 2;
};
struct PushMoney {
    double zld = 0;
    bool signed_ = true;  // a profit or loss; an equity goes without its sign
};
using PushArg = std::variant<QString, PushNumber, PushMoney>;

// One push to a trader: its kind (the stem of its "push.<kind>Title" and "push.<kind>Body"
// texts, and the "kind" its tap reads), the symbol a chart kind opens, and the named values of
// the title and the body.
struct PushEvent {
    QString kind;
    QString symbol;
    std::vector<std::pair<QString, PushArg>> titleArgs;
    std::vector<std::pair<QString, PushArg>> bodyArgs;
};

// Whether the trader's switches want pushes of the kind (a bot's switch that was never set is
// on); unknown kinds are never sent.
bool pushWanted(const api::PushSettingsWire& settings, const QString& kind);
// The title and the body in the language of the tag (English for a tag without a table).
std::pair<QString, QString> pushTexts(const QString& languageTag, const PushEvent& event);
// The JSON a device decrypts: {"title", "body", "data": {"kind", "symbol"}}.
QByteArray pushPayload(const QString& title, const QString& body, const PushEvent& event);
// The most a payload may hold: every push service takes a message of 4096 bytes (RFC 8030), and
// the encryption adds its 86-byte header, the padding delimiter and the 16-byte tag (RFC 8291).
inline constexpr qsizetype kMaxPushPayloadBytes = 4096 - 86 - 1 - 16;
// The payload within kMaxPushPayloadBytes: whole when it fits, else with its body cut at a
// character and ended with "…" (`cut` set); none when even an empty body does not fit.
std::optional<QByteArray> fittedPushPayload(const QString& title, const QString& body,
                                            const PushEvent& event, bool* cut = nullptr);
// Where the server posts: https anywhere, plain http to loopback only, never with user info.
bool isPushEndpoint(const QUrl& url);

// The server's side of push notifications: Web Push (RFC 8030) to the devices of a trader,
// encrypted to each device's subscription (RFC 8291) and signed with the server's VAPID key
// (RFC 8292), which is made once and kept in the state file. A device whose push service
// answers 404 or 410 is dropped, and one whose keys no longer read; a payload too large for one
// message is cut, or not sent, with a line on the log.
//
// notify() is the one door: fills, rank moves, chat mentions and the bots' reports all go
// through it.
class FloorPush final : public QObject, public StateSection {
    Q_OBJECT

  public:
    FloorPush(AuthStore& auth, FloorIdentity& identity, const CatalogStore& catalog,
              const FloorPrefs& prefs);

    // Checks a registration's subscription; throws a Refusal ("PushTokenInvalid") for an
    // endpoint the server does not post to or keys that do not read.
    static void checkSubscription(const QString& token, const QString& p256dh, const QString& auth);

    // Sends the event to every device of the trader with a subscription, when the trader's
    // switch for its kind is on.
    void notify(const QUuid& trader, const PushEvent& event);
    // The pushes of a fill: a take profit, a stop loss, a liquidation, an order of the trader's
    // own. Of a bot's fills only its stop leg's is pushed here, at the moment it fills; the rest
    // report through the bot's events.
    void onFill(const FillNotice& fill);
    // A message of the room: each trader it mentions by handle hears of it, except its writer
    // and those who muted the writer.
    void onMessage(const api::ChatItemWire& message);

    // What a bot's minute (or an action on it) recorded, oldest first: its rebalance with the
    // orders it placed, its target fills, its kill switch and its refused orders (at most once
    // an hour, so that an order refused minute after minute is told once).
    void onBotEvents(const QUuid& trader, const std::vector<api::StrategyEventWire>& events);
    // The bot was paused because the exchange liquidated the account.
    void onBotLiquidated(const QUuid& trader);
    // One UTC day of the bot, told once the day has closed.
    struct BotDay {
        double pnl = 0;
        int trades = 0;
        int targets = 0;
        int stops = 0;
    };
    void onBotDay(const QUuid& trader, const BotDay& day);
    static constexpr std::int64_t kRefusalPushGapMs = 3600LL * 1000;
    // Entering today's top ten (first place has its own push), and dropping out of it.
    void onRankEntered(const QUuid& trader, std::int64_t rank);
    void onRankDropped(const QUuid& trader);

    QByteArray vapidPublicKey() const { return vapid_.publicKey(); }
    int inFlight() const { return inFlight_; }
    int sent() const { return sent_; }

    core::Json save() const override;
    void restore(const core::Json& json) override;

    static inline const QString kSubject = QStringLiteral("mailto:floor@plovermint.invalid");

  private:
    void post(const QString& token, const FloorIdentity::Device& device, const QByteArray& body);
    PushNumber priceOf(const QString& symbol, double price) const;
    void botEvent(const QUuid& trader, const api::StrategyEventWire& event);

    AuthStore& auth_;
    FloorIdentity& identity_;
    const CatalogStore& catalog_;
    const FloorPrefs& prefs_;
    platform::webpush::KeyPair vapid_;
    std::map<QUuid, std::int64_t> refusalPushedAtMs_;  // not kept: a restart may tell one again
    int inFlight_ = 0;
    int sent_ = 0;
    // Last: its replies, aborted when it goes, still find the members above.
    QNetworkAccessManager network_;
};

}  // namespace pm::floor
