#include "app/terminal/listing_credit.h"

#include "api/client.h"
#include "app/auth/identity.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/contract_catalog.h"
#include "core/log.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace pm::app::listing {

std::optional<ListingCreditLines> listingCreditOf(const api::ContractWire& contract) {
    if (!contract.repo) {
        return std::nullopt;
    }
    const auto& texts = i18n::t().listing;
    const auto& fmt = i18n::Fmt::current();
    const bool scout = contract.source == u"scout";
    ListingCreditLines lines{.repo = *contract.repo};
    if (scout) {
        lines.credit = texts.listedByScout();
    } else if (contract.listedBy) {
        lines.credit =
            texts.listedBy({.handle = fmt.ltr(QStringLiteral("@") + *contract.listedBy)});
    }
    if (scout && contract.starsGained7d) {
        const std::int64_t gained = *contract.starsGained7d;
        lines.stars = texts.starsGained(
            {.count = fmt.number(static_cast<double>(gained), 0), .n = static_cast<int>(gained)});
    }
    if (contract.graduatedAtMs) {
        lines.graduated = texts.graduated();
    }
    return lines;
}

bool canDelist(const QString& symbol, const terminal::ContractCatalog& catalog, bool listingAdmin) {
    const api::ContractWire* contract = catalog[symbol];
    return listingAdmin && contract != nullptr && contract->repo.has_value();
}

bool canDelist(const QString& symbol, const terminal::ContractCatalog* catalog) {
    const terminal::ContractCatalog& chosen =
        catalog != nullptr ? *catalog : terminal::ContractCatalog::instance();
    if (!canDelist(symbol, chosen, true)) {
        return false;
    }
    try {
        return auth::Identity::instance().listingAdmin();
    } catch (const std::exception& e) {
        // Before the client is set up nobody is signed in, so nobody administers listings.
        core::logDebug(QStringLiteral("Delist rights unknown: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QUrl repoUrl(const QString& repo) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("github.com"));
    // Decoded mode: every character is path text, so "?" and "#" are encoded and cannot start
    // a query or a fragment.
    url.setPath(QStringLiteral("/") + repo, QUrl::DecodedMode);
    return url;
}

void openRepo(const QString& repo, platform::UrlLauncher* launcher) {
    platform::UrlLauncher* chosen =
        launcher != nullptr ? launcher : platform::PlatformServices::instance().urlLauncher.get();
    if (chosen != nullptr) {
        chosen->open(repoUrl(repo));  // a failure to open is silent
    }
}

QCoro::Task<DelistOutcome> delistContract(api::EndpointListings& listings, QString symbol,
                                          QString shownSymbol) {
    try {
        co_await listings.delist(symbol);
        co_return DelistOutcome{.message = i18n::t().listing.delisted({.symbol = shownSymbol}),
                                .kind = terminal::ToastKind::success};
    } catch (const api::ListingRefusedException& refusal) {
        co_return DelistOutcome{.message = i18n::listingRefusalText(refusal),
                                .kind = terminal::ToastKind::error};
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("Delist failed: ") + QString::fromUtf8(e.what()));
    }
    co_return DelistOutcome{.message = i18n::t().listing.failed(),
                            .kind = terminal::ToastKind::error};
}

}  // namespace pm::app::listing
