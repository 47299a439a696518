#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"
#include "floor_server/auth_store.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// Whether a text holds a word the floor does not allow (public names, tickers, chat messages).
bool isObjectionable(const QString& text);

// Who a trader is on the floor beyond the sign-in: the public name and its claim, the flags the
// terminal reads, the e-mail and push settings and the devices registered for push. The name and
// the settings live on the trader's record of the auth store; the devices here.
class FloorIdentity final : public StateSection {
  public:
    // A device that asked for push notifications; a token belongs to the trader who registered
    // it last (one device, one trader at a time).
    struct Device {
        QUuid traderId;
        QString platform;
        QString language;
        std::int64_t registeredAtMs = 0;
        // The Web Push subscription (base64url), empty for a push service that encrypts itself.
        QString p256dh;
        QString auth;
        QUuid sessionId;  // the sign-in that registered it
    };

    // `listingAdmins`: "provider:subject" of the traders who administer listings.
    FloorIdentity(AuthStore& auth, QStringList listingAdmins);

    api::TraderNameWire nameOf(const Trader& trader) const;
    bool isListingAdmin(const Trader& trader) const;

    // The verdict on a public name for the trader, in the order a claim checks it.
    api::UsernameStatus verdict(const Trader& trader, const QString& name) const;
    // Takes the name; throws UsernameRefusedException with the verdict when it is not available.
    QString claim(Trader& trader, const QString& name);
    // A free name made from the trader's sign-in name: a short one padded ("ab_trader"), a
    // taken one numbered ("ann1"), "trader" when nothing of it can be used.
    QString suggest(const Trader& trader) const;
    // Whether a held name (a trader's or a reserved one) differs from `name` only in case or
    // in "-" against "_".
    bool looksLikeAHeldName(const QString& name) const;
    // The verdict on a GitHub account's handle as its floor name, as its sign-in found it;
    // `invalid` for an account of another provider, which has no handle.
    api::UsernameStatus handleVerdict(const Trader& trader) const;
    // A GitHub account's handle, whether or not it is its floor name; empty for an account of
    // another provider.
    QString gitHubHandle(const Trader& trader) const;
    // Names of simulated traders: taken for everyone else.
    void reserve(const QString& handle);

    // Keeps the address: it is the sign-in's, and a client cannot change where mail goes.
    void setEmails(Trader& trader, const api::EmailSettingsWire& settings);
    // Throws a Refusal ("LanguageInvalid") for a text that is not a language tag.
    void setEmailLanguage(Trader& trader, const QString& tag);

    // Throws a Refusal ("PushTokenInvalid") for an empty or oversized token or platform.
    void registerDevice(const Trader& trader, const QString& token, const QString& platform,
                        const QString& language, std::int64_t nowMs);
    // Registers with a Web Push subscription; `device` carries the keys and the session.
    void registerDevice(const Trader& trader, const QString& token, Device device);
    // Every device of the trader, by token.
    std::vector<std::pair<QString, Device>> devicesOf(const QUuid& trader) const;
    // Forgets a token whoever holds it: its push service said it is gone.
    void dropDevice(const QString& token);
    // Forgets the devices that a sign-in registered, when it signs out.
    void dropSession(const QUuid& sessionId);
    // Forgets the token when it is the trader's; another trader's token is left alone.
    void unregisterDevice(const Trader& trader, const QString& token);
    std::vector<QString> tokensOf(const QUuid& trader) const;
    void forget(const QUuid& trader);

    // The state file's part: the devices. The names and settings are the traders' records,
    // which the auth store saves.
    core::Json save() const override;
    // Replaces the devices; throws core::JsonFormatError, changing nothing, when `state` is not
    // of the form save() writes.
    void restore(const core::Json& state) override;

  private:
    AuthStore& auth_;
    QStringList listingAdmins_;
    std::set<QString> reserved_;         // lower case
    std::map<QString, Device> devices_;  // by token
};

}  // namespace pm::floor
