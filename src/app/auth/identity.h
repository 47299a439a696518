#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

#include "api/generated/records.h"
#include "core/life_token.h"
#include "core/observable.h"

namespace pm::api {
class ClientAuthSessionManager;
}

namespace pm::app::auth {

// What the app knows of the signed-in trader beyond the session: the public name other traders
// see, the provider the account signed in with, its picture and three feature flags, loaded from
// the server's "exchange" "handle". The router waits until it is settled (loaded or failed).
//
// It belongs to one trader: an answer is kept only while the trader it was asked for is still
// signed in, and a sign-out or another trader's sign-in forgets a settled identity, so one
// trader's name and flags never show for another.
class Identity : public core::ChangeNotifier {
  public:
    using Fetch = std::function<QCoro::Task<api::TraderNameWire>()>;

    struct Dependencies {
        Fetch handle;
        api::ClientAuthSessionManager& session;
    };

    // Over the process-wide client's "exchange" "handle" and its session; made on first use.
    // Fails with the client's state error before the client is set up.
    static Identity& instance();

    explicit Identity(Dependencies dependencies, QObject* parent = nullptr);
    ~Identity() override;

    const std::optional<QString>& name() const { return name_; }
    bool github() const { return github_; }
    bool apple() const { return apple_; }
    const std::optional<QString>& imageUrl() const { return imageUrl_; }
    bool listingAdmin() const { return listingAdmin_; }
    bool strategyAvailable() const { return strategyAvailable_; }
    bool hasStrategy() const { return hasStrategy_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    bool loading() const { return loading_; }

    bool isSettled() const { return loaded_ || failed_; }
    // Whether bots are open to the trader, as the app tests it everywhere.
    bool hasStrategyAccess() const { return strategyAvailable_ || hasStrategy_; }

    // Loads the identity unless it is loaded, a load runs, or nobody is signed in. Never fails:
    // a failed load marks it failed and takes strategy access away.
    QCoro::Task<void> ensureLoaded();
    // Forgets loaded and failed, then loads; a load already running is superseded.
    QCoro::Task<void> reload();
    // The name the server accepted for the trader's claim: loaded, not failed.
    void named(QString name);

    // The account line of the account menu, in the current language.
    QString signedInWith() const;

  private:
    void onSessionChanged();
    bool isSignedInAs(const QUuid& user) const;
    void take(const api::TraderNameWire& wire);
    void clear();

    Dependencies deps_;
    std::optional<QString> name_;
    bool github_ = false;
    bool apple_ = false;
    std::optional<QString> imageUrl_;
    bool listingAdmin_ = false;
    bool strategyAvailable_ = false;
    bool hasStrategy_ = false;
    bool loaded_ = false;
    bool failed_ = false;
    bool loading_ = false;
    // Counts the loads begun; only the latest one settles the identity.
    std::uint64_t loads_ = 0;
    // The trader a settled identity belongs to.
    std::optional<QUuid> userId_;
    core::ListenerList<>::Handle sessionListener_;
    core::LifeToken life_;  // last
};

}  // namespace pm::app::auth
