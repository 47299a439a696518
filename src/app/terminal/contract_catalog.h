#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/retry_delay.h"
#include "core/shared_task.h"

namespace pm::api {
class Client;
}
namespace pm::platform {
class PreferencesStore;
}
namespace pm::app::i18n {
class Translations;
}

namespace pm::app::terminal {

// The tradable contracts, their categories and rivalries in the interface language: fetched
// from the server, cached in the preferences store, restored at start-up, fetched again when
// the language changes or, while anyone listens, after a failed fetch. Listeners are told
// after each install and after each failed fetch. Main thread only.
class ContractCatalog : public core::ChangeNotifier {
    Q_OBJECT

  public:
    using Fetch = std::function<QCoro::Task<api::CatalogWire>(QString languageTag)>;
    using Contracts = std::shared_ptr<const std::vector<api::ContractWire>>;
    using Categories = std::shared_ptr<const std::vector<api::CategoryWire>>;
    using Rivalries = std::shared_ptr<const std::vector<api::RivalryWire>>;

    static inline const QString kCacheKey = QStringLiteral("pm.catalog");
    static constexpr std::chrono::milliseconds kFirstRetry{5000};
    static constexpr std::chrono::milliseconds kLongestRetry{60000};

    struct Services {
        Fetch fetch;
        std::function<QString()> languageTag;
        core::ChangeNotifier* language = nullptr;  // told after each language change
        platform::PreferencesStore& preferences;
        core::Clock& clock;
        core::RandomSource& random;
    };

    // Removes its listener when destroyed or reset; the last one gone stops the quiet retry.
    class Listener {
      public:
        Listener() = default;
        Listener(Listener&& other) noexcept;
        Listener& operator=(Listener&& other) noexcept;
        ~Listener() { reset(); }
        void reset();

      private:
        friend class ContractCatalog;
        Listener(ContractCatalog* catalog, core::ListenerList<>::Handle handle)
            : catalog_(catalog), handle_(std::move(handle)) {}
        ContractCatalog* catalog_ = nullptr;
        core::ListenerList<>::Handle handle_;
    };

    // The process's catalog: over Language, the locale settings and the platform's
    // preferences. Its fetch fails until useClient() names the server.
    static ContractCatalog& instance();
    // Makes `catalog` the instance() (none: the process's own again), for tests.
    static void setInstance(ContractCatalog* catalog);
    // The fetch over the catalog endpoint of `client`.
    static Fetch fetchFrom(api::Client& client);

    explicit ContractCatalog(Services services, QObject* parent = nullptr);
    ~ContractCatalog() override;

    void useClient(api::Client& client) { services_.fetch = fetchFrom(client); }

    [[nodiscard]] Listener addListener(std::function<void()> listener);

    // Queues one fetch behind those already asked for; fails with that fetch's error only.
    QCoro::Task<void> load();
    // Fetches quietly when the catalog is not in the current language or the last fetch failed.
    void want();
    // Installs the cached catalog while nothing has been fetched; a cache that does not read
    // is removed.
    QCoro::Task<void> restore();
    void replace(const api::CatalogWire& catalog);

    const api::ContractWire* operator[](const QString& symbol) const;
    bool lists(const QString& symbol) const { return bySymbol_.contains(symbol); }
    int decimalsOf(const QString& symbol) const;
    std::optional<QString> categoryName(const QString& code) const;
    std::vector<QString> rivalsOf(const QString& symbol) const;

    const std::vector<api::ContractWire>& contracts() const { return *contracts_; }
    const std::vector<api::CategoryWire>& categories() const { return *categories_; }
    const std::vector<api::RivalryWire>& rivalries() const;
    // Whether a catalog was installed (fetched or restored): an empty list then means none.
    bool loaded() const { return rivalries_ != nullptr; }
    // The lists as installed, to keep while later installs replace them.
    Contracts sharedContracts() const { return contracts_; }
    const std::optional<QString>& loadedLanguage() const { return loadedLanguage_; }
    bool failed() const { return failed_; }
    bool wanted() const { return wanted_; }
    bool retrying() const { return retryTimer_.isActive(); }
    int listenerCount() const { return listenerCount_; }

  private:
    QCoro::Task<void> chain(core::SharedTask<void> previous);
    QCoro::Task<void> loadOnce();
    QCoro::Task<void> quietly();
    void onLanguage();
    void listenerRemoved();
    void writeCache(const api::CatalogWire& catalog);

    Services services_;
    Contracts contracts_;
    Categories categories_;
    Rivalries rivalries_;
    QHash<QString, const api::ContractWire*> bySymbol_;
    QHash<QString, QString> categoryNames_;
    std::optional<QString> loadedLanguage_;
    bool failed_ = false;
    bool wanted_ = false;
    core::SharedTask<void> pending_;
    core::Timer retryTimer_;
    core::RetryDelay retryDelay_{kFirstRetry, kLongestRetry};
    int listenerCount_ = 0;
    core::ListenerList<>::Handle languageListener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The display name of a category for views; "Other" for none or a code the catalog lacks.
QString categoryName(const i18n::Translations& texts, const std::optional<QString>& code,
                     const ContractCatalog& catalog = ContractCatalog::instance());

}  // namespace pm::app::terminal
