#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <optional>

#include "api/generated/records.h"
#include "app/terminal/toast_kind.h"

namespace pm::api {
class EndpointListings;
}
namespace pm::platform {
class UrlLauncher;
}
namespace pm::app::terminal {
class ContractCatalog;
}

namespace pm::app::listing {

// What the credit block of a listed contract shows, in the current language. Texts from
// outside (the lister's name, the repository) are plain text.
struct ListingCreditLines {
    // "Listed by the scout" or "Listed by @name"; none without a lister.
    std::optional<QString> credit;
    // "{count} new stars in 7 days", only for the scout's listings that report the gain.
    std::optional<QString> stars;
    // "Graduated" when the contract graduated.
    std::optional<QString> graduated;
    // The repository, owner/name.
    QString repo;
};

// The credit of `contract`; none when it was not listed from a repository.
std::optional<ListingCreditLines> listingCreditOf(const api::ContractWire& contract);

// The contract of `symbol` comes from a repository and the trader administers listings.
bool canDelist(const QString& symbol, const terminal::ContractCatalog& catalog, bool listingAdmin);
// As above for the signed-in trader; the catalog is asked first, so a contract without a
// repository never needs a signed-in trader. None: the app's catalog.
bool canDelist(const QString& symbol, const terminal::ContractCatalog* catalog = nullptr);

// The repository's page on GitHub: https, github.com, the path "/" and the text. The address is
// built from its parts, so no text can change the host or add a query or fragment: "?" and "#"
// stay in the path, encoded.
QUrl repoUrl(const QString& repo);

// Opens repoUrl(repo) in the external browser; a failure to open is silent. None: the
// platform's launcher.
void openRepo(const QString& repo, platform::UrlLauncher* launcher = nullptr);

// What a delist call ended in, as the toast reports it.
struct DelistOutcome {
    QString message;
    terminal::ToastKind kind;
};

// Delists `symbol` through `listings`; never fails. `shownSymbol` is the symbol as the
// messages name it.
QCoro::Task<DelistOutcome> delistContract(api::EndpointListings& listings, QString symbol,
                                          QString shownSymbol);

}  // namespace pm::app::listing
