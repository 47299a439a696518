#include "app/terminal/contract_catalog.h"

#include <QPointer>
#include <QSet>

#include "api/client.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/language.h"
#include "app/terminal/floor_mapping.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/json.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::terminal {

namespace {

ContractCatalog* replacement = nullptr;

template <class T>
std::shared_ptr<const std::vector<T>> emptyList() {
    static const auto empty = std::make_shared<const std::vector<T>>();
    return empty;
}

}  // namespace

ContractCatalog::Listener::Listener(Listener&& other) noexcept
    : catalog_(std::exchange(other.catalog_, nullptr)), handle_(std::move(other.handle_)) {}

ContractCatalog::Listener& ContractCatalog::Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        reset();
        catalog_ = std::exchange(other.catalog_, nullptr);
        handle_ = std::move(other.handle_);
    }
    return *this;
}

void ContractCatalog::Listener::reset() {
    handle_.reset();
    if (ContractCatalog* catalog = std::exchange(catalog_, nullptr)) {
        catalog->listenerRemoved();
    }
}

ContractCatalog& ContractCatalog::instance() {
    if (replacement) {
        return *replacement;
    }
    static ContractCatalog* const process = [] {
        auto& language = shell::Language::instance();
        return new ContractCatalog({
            .fetch = [](QString) -> QCoro::Task<api::CatalogWire> {
                throw core::StateError("catalog: no server client yet");
                co_return api::CatalogWire{};
            },
            .languageTag =
                [] { return i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()); },
            .language = &language,
            .preferences = *platform::PlatformServices::instance().preferences,
            .clock = core::Clock::system(),
            .random = core::RandomSource::secure(),
        });
    }();
    return *process;
}

void ContractCatalog::setInstance(ContractCatalog* catalog) {
    replacement = catalog;
}

ContractCatalog::Fetch ContractCatalog::fetchFrom(api::Client& client) {
    return [&client](QString languageTag) { return client.catalog.get(std::move(languageTag)); };
}

ContractCatalog::ContractCatalog(Services services, QObject* parent)
    : core::ChangeNotifier(parent),
      services_(std::move(services)),
      contracts_(emptyList<api::ContractWire>()),
      categories_(emptyList<api::CategoryWire>()) {
    core::Completer<void> done;
    done.complete();
    pending_ = done.future();
    if (services_.language) {
        languageListener_ = services_.language->addListener([this] { onLanguage(); });
    }
}

ContractCatalog::~ContractCatalog() {
    *alive_ = false;
}

ContractCatalog::Listener ContractCatalog::addListener(std::function<void()> listener) {
    ++listenerCount_;
    return Listener(this, core::ChangeNotifier::addListener(std::move(listener)));
}

void ContractCatalog::listenerRemoved() {
    --listenerCount_;
    if (listenerCount_ <= 0) {
        retryTimer_.cancel();
    }
}

QCoro::Task<void> ContractCatalog::load() {
    wanted_ = true;
    pending_ = core::SharedTask<void>(chain(pending_));
    return pending_.task();
}

QCoro::Task<void> ContractCatalog::chain(core::SharedTask<void> previous) {
    const QPointer<ContractCatalog> self(this);
    try {
        co_await previous;
    } catch (...) {
        // The earlier caller sees its own failure; this fetch runs regardless.
    }
    if (!self) {
        co_return;
    }
    co_await loadOnce();
}

QCoro::Task<void> ContractCatalog::loadOnce() {
    retryTimer_.cancel();
    const QString tag = services_.languageTag();
    // A catalogue made for a while (a test's, a window's) may go before its fetch answers.
    const QPointer<ContractCatalog> self(this);
    api::CatalogWire catalog;
    std::exception_ptr failure;
    try {
        catalog = co_await services_.fetch(tag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        failed_ = true;
        notifyListeners();
        std::rethrow_exception(failure);
    }
    failed_ = false;
    retryDelay_.reset();
    loadedLanguage_ = tag;
    replace(catalog);
    writeCache(catalog);
}

void ContractCatalog::writeCache(const api::CatalogWire& catalog) {
    try {
        services_.preferences.setString(kCacheKey, QString::fromStdString(catalog.toJson().dump()));
    } catch (const std::exception& error) {
        // The fetch still counts; the next start fetches again.
        core::logDebug(QStringLiteral("catalog: cache not written: ") +
                       QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ContractCatalog::quietly() {
    const std::weak_ptr<bool> alive = alive_;
    try {
        co_await load();
    } catch (...) {
        if (alive.expired() || listenerCount_ <= 0) {
            co_return;
        }
        retryTimer_ = services_.clock.singleShot(retryDelay_.next(services_.random), [this] {
            core::detach(quietly(), QStringLiteral("catalog: "));
        });
    }
}

void ContractCatalog::want() {
    wanted_ = true;
    if (loadedLanguage_ != services_.languageTag() || failed_) {
        core::detach(quietly(), QStringLiteral("catalog: "));
    }
}

void ContractCatalog::onLanguage() {
    if (wanted_ && loadedLanguage_ != services_.languageTag()) {
        core::detach(quietly(), QStringLiteral("catalog: "));
    }
}

QCoro::Task<void> ContractCatalog::restore() {
    std::optional<QString> cached;
    try {
        cached = services_.preferences.getString(kCacheKey);
    } catch (const platform::PreferenceTypeError&) {
        services_.preferences.remove(kCacheKey);
        co_return;
    }
    if (!cached || loadedLanguage_) {
        co_return;
    }
    try {
        const core::Json json = core::parseJson(*cached);
        if (!json.is_object()) {
            throw core::FormatError("catalog: the cache is not a JSON object");
        }
        replace(api::CatalogWire::fromJson(json));
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("catalog: cache dropped: ") +
                       QString::fromUtf8(error.what()));
        services_.preferences.remove(kCacheKey);
    }
}

void ContractCatalog::replace(const api::CatalogWire& catalog) {
    auto contracts = std::make_shared<const std::vector<api::ContractWire>>(catalog.contracts);
    QHash<QString, const api::ContractWire*> bySymbol;
    bySymbol.reserve(static_cast<qsizetype>(contracts->size()));
    for (const auto& contract : *contracts) {
        bySymbol.insert(contract.symbol, &contract);  // a later duplicate wins
    }
    QHash<QString, QString> names;
    for (const auto& category : catalog.categories) {
        names.insert(category.code, category.name);
    }
    contracts_ = std::move(contracts);
    bySymbol_ = std::move(bySymbol);
    categories_ = std::make_shared<const std::vector<api::CategoryWire>>(catalog.categories);
    categoryNames_ = std::move(names);
    rivalries_ = std::make_shared<const std::vector<api::RivalryWire>>(catalog.rivalries);
    notifyListeners();
}

const api::ContractWire* ContractCatalog::operator[](const QString& symbol) const {
    return bySymbol_.value(symbol, nullptr);
}

int ContractCatalog::decimalsOf(const QString& symbol) const {
    const api::ContractWire* contract = (*this)[symbol];
    if (!contract || !(contract->tickSize > 0.0)) {
        return 2;
    }
    return pricePrecisionOf(contract->tickSize);
}

std::optional<QString> ContractCatalog::categoryName(const QString& code) const {
    const auto found = categoryNames_.constFind(code);
    if (found == categoryNames_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

const std::vector<api::RivalryWire>& ContractCatalog::rivalries() const {
    return rivalries_ ? *rivalries_ : *emptyList<api::RivalryWire>();
}

std::vector<QString> ContractCatalog::rivalsOf(const QString& symbol) const {
    std::vector<QString> rivals;
    QSet<QString> seen;
    for (const auto& rivalry : rivalries()) {
        if (std::find(rivalry.symbols.begin(), rivalry.symbols.end(), symbol) ==
            rivalry.symbols.end()) {
            continue;
        }
        for (const auto& other : rivalry.symbols) {
            if (other != symbol && !seen.contains(other)) {
                seen.insert(other);
                rivals.push_back(other);
            }
        }
    }
    return rivals;
}

QString categoryName(const i18n::Translations& texts, const std::optional<QString>& code,
                     const ContractCatalog& catalog) {
    if (code) {
        if (auto name = catalog.categoryName(*code)) {
            return *name;
        }
    }
    return texts.phone.markets.otherCategory();
}

}  // namespace pm::app::terminal
