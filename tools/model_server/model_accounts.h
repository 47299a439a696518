#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/ordered_map.h"
#include "model_server/model_options.h"
#include "tool_support/state_file.h"

namespace pm::models {

// One API key of the local account and what it has spent.
struct KeyRecord {
    QString key;
    QString label;
    std::int64_t createdMs = 0;
    struct Charge {
        std::int64_t atMs = 0;
        double cost = 0.0;
    };
    std::vector<Charge> charges;
    std::deque<std::int64_t> recentCompletions;  // times within the last minute, for the rate limit
};

// A one-time authorisation code of the key exchange, bound to its PKCE challenge (S256).
struct AuthCode {
    QString code;
    QString challenge;
    QString label;
    std::int64_t createdMs = 0;
};

// The local account: its credit, its keys, their spend and the pending authorisation codes.
// Periods (day, week from Monday, month) are UTC on the server's clock. As the state file's
// "accounts" section it keeps the credit and the keys with their charges; pending codes (ten
// minutes of life) and the rate windows start afresh.
class ModelAccounts final : public tools::StateSection {
  public:
    static constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr std::int64_t kRateWindowMs = 60 * 1000;

    ModelAccounts(const ModelOptions& options, core::Clock& clock);

    // A new key, "sk-or-local-" and 32 random bytes in base64url.
    QString makeKey(const QString& label);
    bool knows(const QString& key) const { return find(key) != nullptr; }
    const std::vector<KeyRecord>& keys() const { return keys_; }

    // A new one-time code for an S256 challenge.
    QString issueCode(const QString& challenge, const QString& label);
    // The key for a code and a verifier, or none when the code is unknown, used, expired, or the
    // verifier's S256 challenge is not its challenge. Only its own verifier spends the code, or
    // its expiry: a wrong one, however many come and from whomever, is refused and changes
    // nothing, so the code stays its rightful redeemer's.
    std::optional<QString> exchange(const QString& code, const QString& verifier);

    // The "data" of GET key and GET credits.
    QJsonObject keyData(const QString& key) const;
    QJsonObject creditsData() const;
    // The account's credit or the key's limit is used up.
    bool spent(const QString& key) const;
    // Counts a completion against the key's rate; the seconds to wait when it is over the rate.
    std::optional<int> takeCompletion(const QString& key);
    void charge(const QString& key, double cost);
    void addCredits(double dollars);
    double totalCredits() const { return credits_; }
    double totalUsage() const;

    core::Json save() const override;
    // Takes the file's credit and keys; a key given at start that the file lacks is added.
    void restore(const core::Json& json) override;

    // Whether the verifier's S256 challenge is `challenge`.
    static bool verifierMatches(const QString& verifier, const QString& challenge);

    // Called after each change of what the state file keeps: a new key, credit, a charge.
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

  private:
    void changed() const {
        if (changed_) {
            changed_();
        }
    }
    void addGivenKeys();
    KeyRecord* find(const QString& key);
    const KeyRecord* find(const QString& key) const;
    // Usage of the key since the start of the period ("daily", "weekly", "monthly"); all of it
    // for none.
    double usageSince(const KeyRecord& record, const std::optional<QString>& period) const;
    std::int64_t periodStart(const QString& period) const;

    const ModelOptions& options_;
    core::Clock& clock_;
    double credits_ = 0.0;
    std::vector<KeyRecord> keys_;
    std::vector<AuthCode> codes_;
    std::function<void()> changed_;
};

// base64url without padding of n secure random bytes.
QString randomToken(int bytes);

}  // namespace pm::models
