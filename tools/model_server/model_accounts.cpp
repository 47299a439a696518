/*
 * Keeps the local account in memory: its credit, its keys with what they have spent, and the codes
 * that are traded for new keys. A key comes from the start options, the state file, a direct
 * makeKey, or issueCode followed by exchange, which ends in makeKey. Spending is a list of dated
 * charges per key, and usage, limits and credit are worked out from it on demand, with no running
 * total to keep in step. charge looks at neither credit nor limit, so a caller that wants to
 * refuse a request has to ask spent and takeCompletion first.
 */
#include "model_server/model_accounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonValue>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace pm::models {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameText(const QString& a, const QString& b) {
    // Equal length first; then every character is compared, so timing says nothing of a prefix.
    if (a.size() != b.size()) {
        return false;
    }
    // Differing bits gather in diff, which stays 0 only when every pair of characters is equal.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= a[i].unicode() ^ b[i].unicode();
    }
    return diff == 0;
}

}  // namespace

// Base64 turns three bytes into four characters and the padding is dropped, so 32 bytes give 43
// characters and 24 give 32.
QString randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& byte : raw) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(base64url(raw));
}

// Keeps references to the options and the clock, so both must outlive the account. The credit is
// copied, because addCredits changes it.
ModelAccounts::ModelAccounts(const ModelOptions& options, core::Clock& clock)
    : options_(options), clock_(clock), credits_(options.credits) {
    addGivenKeys();
}

// Skips a key already held, so one given twice, or also found in the state file, keeps a single
// record with its charges. The change listener is not called.
void ModelAccounts::addGivenKeys() {
    for (const QString& key : options_.keys) {
        if (!knows(key)) {
            keys_.push_back(KeyRecord{.key = key,
                                      .label = QStringLiteral("Given at start"),
                                      .createdMs = clock_.nowMilliseconds()});
        }
    }
}

QString ModelAccounts::makeKey(const QString& label) {
    KeyRecord record{.key = QStringLiteral("sk-or-local-") + randomToken(32),
                     .label = label.isEmpty() ? QStringLiteral("Unnamed key") : label.left(100),
                     .createdMs = clock_.nowMilliseconds()};
    keys_.push_back(record);
    changed();
    return record.key;
}

// The pointer leads into keys_, so it must not be used after makeKey or restore, which grow or
// replace the vector.
KeyRecord* ModelAccounts::find(const QString& key) {
    const auto found = std::find_if(keys_.begin(), keys_.end(),
                                    [&](const KeyRecord& r) { return sameText(r.key, key); });
    return found == keys_.end() ? nullptr : &*found;
}

const KeyRecord* ModelAccounts::find(const QString& key) const {
    return const_cast<ModelAccounts*>(this)->find(key);
}

QString ModelAccounts::issueCode(const QString& challenge, const QString& label) {
    // Spent and expired codes go, so the list stays short.
    const std::int64_t now = clock_.nowMilliseconds();
    // A code aged exactly kCodeLifetimeMs still counts, here as in exchange.
    std::erase_if(codes_, [&](const AuthCode& c) { return now - c.createdMs > kCodeLifetimeMs; });
    AuthCode code{
        .code = randomToken(24), .challenge = challenge, .label = label, .createdMs = now};
    codes_.push_back(code);
    return code.code;
}

bool ModelAccounts::verifierMatches(const QString& verifier, const QString& challenge) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return sameText(QString::fromLatin1(base64url(digest)), challenge);
}

std::optional<QString> ModelAccounts::exchange(const QString& code, const QString& verifier) {
    const auto found = std::find_if(codes_.begin(), codes_.end(),
                                    [&](const AuthCode& c) { return sameText(c.code, code); });
    if (found == codes_.end()) {
        return std::nullopt;
    }
    if (clock_.nowMilliseconds() - found->createdMs > kCodeLifetimeMs) {
        codes_.erase(found);
        return std::nullopt;
    }
    // Whoever else read the code (the app's address stands on a command line) and tries it with
    // a verifier of their own, however often, leaves it to the program that holds the right one:
    // a wrong try neither spends nor marks the code. Nor is its sender slowed: on loopback every
    // sender is 127.0.0.1, the trader's program too, and a 43-character S256 verifier (256
    // random bits) leaves nothing to guess within a code's ten minutes.
    if (!verifierMatches(verifier, found->challenge)) {
        return std::nullopt;
    }
    // Copied before the erase, which invalidates found.
    const QString label = found->label;
    codes_.erase(found);
    return makeKey(label);
}

std::int64_t ModelAccounts::periodStart(const QString& period) const {
    const std::int64_t now = clock_.nowMilliseconds();
    // Integer division rounds towards zero, so a time before 1970 is shifted first to round down:
    // -1 ms gives day -1, not day 0.
    const std::int64_t days = now >= 0 ? now / kDayMs : (now - kDayMs + 1) / kDayMs;
    if (period == u"daily") {
        return days * kDayMs;
    }
    if (period == u"weekly") {
        // 1970-01-01 was a Thursday: Monday is 3 days before the epoch's weekday.
        const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
        return (days - sinceMonday) * kDayMs;
    }
    // Whatever is neither "daily" nor "weekly" is taken as the month, whose length varies, so the
    // calendar finds its first day.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date();
    return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC)
        .toMSecsSinceEpoch();
}

double ModelAccounts::usageSince(const KeyRecord& record,
                                 const std::optional<QString>& period) const {
    const std::int64_t start =
        period ? periodStart(*period) : std::numeric_limits<std::int64_t>::min();
    double sum = 0.0;
    for (const KeyRecord::Charge& charge : record.charges) {
        if (charge.atMs >= start) {
            sum += charge.cost;
        }
    }
    return sum;
}

QJsonObject ModelAccounts::keyData(const QString& key) const {
    const KeyRecord* record = find(key);
    if (record == nullptr) {
        return {};
    }
    QJsonValue limit = QJsonValue::Null;
    QJsonValue remaining = QJsonValue::Null;
    if (options_.keyLimit) {
        limit = *options_.keyLimit;
        // The last charge may overshoot the limit, so the rest is held at 0: a limit of 5 with 5.2
        // spent leaves 0, not -0.2.
        remaining = std::max(0.0, *options_.keyLimit - usageSince(*record, options_.keyLimitReset));
    }
    return QJsonObject{
        {"label", record->label},
        {"usage", usageSince(*record, std::nullopt)},
        {"usage_daily", usageSince(*record, QStringLiteral("daily"))},
        {"usage_weekly", usageSince(*record, QStringLiteral("weekly"))},
        {"usage_monthly", usageSince(*record, QStringLiteral("monthly"))},
        {"limit", limit},
        {"limit_remaining", remaining},
        {"limit_reset", options_.keyLimitReset ? QJsonValue(*options_.keyLimitReset)
                                               : QJsonValue(QJsonValue::Null)},
        {"is_free_tier", false},
    };
}

double ModelAccounts::totalUsage() const {
    double sum = 0.0;
    for (const KeyRecord& record : keys_) {
        sum += usageSince(record, std::nullopt);
    }
    return sum;
}

QJsonObject ModelAccounts::creditsData() const {
    return QJsonObject{{"total_credits", credits_}, {"total_usage", totalUsage()}};
}

bool ModelAccounts::spent(const QString& key) const {
    // All keys draw on one credit, so once it is used up the answer is true even for an unknown
    // key. Reaching the amount is enough: a credit or key limit of 0 is spent from the start.
    if (totalUsage() >= credits_) {
        return true;
    }
    const KeyRecord* record = find(key);
    return record != nullptr && options_.keyLimit &&
           usageSince(*record, options_.keyLimitReset) >= *options_.keyLimit;
}

std::optional<int> ModelAccounts::takeCompletion(const QString& key) {
    KeyRecord* record = find(key);
    if (record == nullptr || options_.rateLimit <= 0) {
        return std::nullopt;
    }
    const std::int64_t now = clock_.nowMilliseconds();
    auto& recent = record->recentCompletions;
    while (!recent.empty() && now - recent.front() >= kRateWindowMs) {
        recent.pop_front();
    }
    // A refused try is not added to the window, so trying again does not lengthen the wait.
    if (static_cast<int>(recent.size()) >= options_.rateLimit) {
        // The oldest completion frees the next place, and its remaining time is rounded up to
        // whole seconds: one made at 0 ms and asked about at 15,001 ms leaves 44,999 ms, told as
        // 45 s.
        const std::int64_t waitMs = recent.front() + kRateWindowMs - now;
        return static_cast<int>(std::max<std::int64_t>(1, (waitMs + 999) / 1000));
    }
    recent.push_back(now);
    return std::nullopt;
}

void ModelAccounts::charge(const QString& key, double cost) {
    // A cost of 0 leaves no record and does not call the listener.
    if (KeyRecord* record = find(key); record != nullptr && cost > 0.0) {
        record->charges.push_back({.atMs = clock_.nowMilliseconds(), .cost = cost});
        changed();
    }
}

void ModelAccounts::addCredits(double dollars) {
    credits_ += dollars;
    changed();
}

}  // namespace pm::models
