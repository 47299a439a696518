#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include "app/terminal/contract_catalog.h"

class QLabel;
class QAbstractButton;

namespace pm::api {
class EndpointListings;
}
namespace pm::platform {
class UrlLauncher;
}

namespace pm::app::listing {

// The credit block of a contract listed from a repository: who listed it ("listing-credit"),
// its badges ("listing-scout") and the link to the repository ("listing-repo"). It follows the
// catalog; without a contract or without a repository it is hidden and takes no space.
class ListingCredit : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLinkHeight = 44;
    static constexpr std::uint32_t kStarColour = 0xFFC8FF00;

    struct Options {
        // None: the app's catalog.
        terminal::ContractCatalog* catalog = nullptr;
        // Opens the repository; none: the platform's launcher.
        platform::UrlLauncher* launcher = nullptr;
    };

    ListingCredit(QString symbol, Options options, QWidget* parent = nullptr);
    explicit ListingCredit(QString symbol, QWidget* parent = nullptr)
        : ListingCredit(std::move(symbol), Options{}, parent) {}
    ~ListingCredit() override;

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    // The parts as shown; hidden ones are not visible.
    QLabel* creditLine() const { return credit_; }
    QWidget* badgeLine() const { return badges_; }
    QLabel* starsBadge() const { return stars_; }
    QLabel* graduatedBadge() const { return graduated_; }
    QAbstractButton* repoLink() const { return link_; }
    // The badge line's text: the shown badges joined by three spaces.
    QString badgeText() const;

  private:
    void refresh();

    QString symbol_;
    terminal::ContractCatalog& catalog_;
    platform::UrlLauncher* launcher_;
    QString repo_;
    QLabel* credit_ = nullptr;
    QWidget* badges_ = nullptr;
    QLabel* starIcon_ = nullptr;
    QLabel* stars_ = nullptr;
    QLabel* gap_ = nullptr;
    QLabel* graduatedIcon_ = nullptr;
    QLabel* graduated_ = nullptr;
    QAbstractButton* link_ = nullptr;
    terminal::ContractCatalog::Listener catalogListener_;
};

struct ConfirmDelistOptions {
    // None: the app's client.
    api::EndpointListings* listings = nullptr;
};

// Asks in a dialog ("delist-confirm" answers yes), delists the contract and reports the result
// in a toast of the caller's window, shown only while the caller exists. Changes nothing local.
QCoro::Task<void> confirmDelist(QWidget* context, QString symbol,
                                ConfirmDelistOptions options = {});

}  // namespace pm::app::listing
