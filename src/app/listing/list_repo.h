#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/life_token.h"
#include "core/observable.h"

namespace pm::api {
class EndpointListings;
}

namespace pm::app::listing {

// The category codes a listing picks from, in the order the sheet offers them.
inline const std::array<QString, 7> kListingCategories{
    QStringLiteral("agents"),     QStringLiteral("languages"), QStringLiteral("runtimes"),
    QStringLiteral("frameworks"), QStringLiteral("databases"), QStringLiteral("devTools"),
    QStringLiteral("ai")};

// 30 days: the "age" rule's wait after a repository's creation.
inline constexpr std::int64_t kListingAgeMs = 2'592'000'000;

// What every edit of the ticker field becomes: upper case, only the letters A to Z, at most 5.
QString tickerFormat(const QString& text);
// Two to five letters A to Z, nothing else.
bool tickerMatches(const QString& ticker);

// One rule of a check as the sheet shows it.
struct ListingRuleRow {
    QString code;
    bool passed = false;
    QString label;
    // For a failed rule that has one.
    std::optional<QString> reason;
};
std::vector<ListingRuleRow> listingRuleRows(const api::ListingCheckWire& check);

// The UTC calendar date of a time in milliseconds, in the locale's medium form.
QString listingDate(std::int64_t ms);
// The IPO price as money with the tick's decimals (2 without a tick).
QString ipoPriceText(double price, std::optional<double> tickSize);

// The sheet's state. Texts are as the fields hold them.
struct ListRepoSheetState {
    QString repoText;
    QString tickerText;
    std::optional<api::ListingCheckWire> result;
    std::optional<QString> checkedRepo;
    bool checking = false;
    bool listing = false;
    std::optional<QString> category;
    std::optional<QString> error;
    int generation = 0;
};

// The list-a-repository sheet without its widgets: checks a repository, keeps the trader's
// ticker and category and lists. Only the newest check's reply counts, and an edit of the
// repository drops every reply in flight. A list call whose outcome is unknown (no reply) is
// sent again with the same idempotency key when the trader lists the same repository, ticker
// and category again, so the server answers with the contract the first call made.
class ListRepoState : public core::ChangeNotifier {
    Q_OBJECT

  public:
    explicit ListRepoState(api::EndpointListings& listings, QObject* parent = nullptr);
    ~ListRepoState() override;

    const ListRepoSheetState& state() const { return state_; }

    // A result that is not notFound, every rule passed (none counts as passed), and the trader
    // can list today.
    bool eligible() const;
    bool tickerValid() const;
    bool canList() const;
    // Ticker field and chips take input.
    bool formEnabled() const { return eligible() && !state_.listing; }
    // "errors.listing.tickerInvalid" for a non-empty ticker that does not match.
    std::optional<QString> tickerError() const;

    // The repository field's text changed.
    void repoEdited(const QString& text);
    // The ticker field's text changed; the view formats typed text first.
    void tickerEdited(const QString& text);
    // A chip was tapped; a chosen category cannot be unchosen.
    void choose(const QString& code);

    // Checks the trimmed repository text; nothing when it is empty or a list call runs.
    QCoro::Task<void> check();
    // Lists when canList holds; gives the new contract's symbol on success.
    QCoro::Task<std::optional<QString>> list();

    // The sheet closed: calls still in flight change nothing.
    void close();

  private:
    struct SentListing {
        QString repo, ticker, category, key;
    };

    void changed_();

    api::EndpointListings& listings_;
    ListRepoSheetState state_;
    std::optional<SentListing> unanswered_;
    bool closed_ = false;
    core::LifeToken life_;
};

}  // namespace pm::app::listing
