/*
 * Runs the logic behind the list-a-repository sheet: it checks a repository with the server, turns
 * the reply into display rows and sends the listing. The free functions format and test values,
 * while ListRepoState keeps one state struct that its methods change and then announce through
 * changed_(). check() fills in the result and the suggested ticker, choose() and tickerEdited()
 * complete the form, and list() sends it once canList() holds. After a wait, both coroutines test
 * their life guard and the closed flag before they touch the object again.
 */
#include "app/listing/list_repo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

#include "api/client.h"
#include "api/client_exceptions.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/refusal_texts.h"
#include "app/i18n/translations.h"
#include "app/terminal/floor_mapping.h"
#include "core/log.h"

namespace pm::app::listing {

namespace {

// The pattern in tickerMatches() repeats this upper bound, so the two must change together.
constexpr int kTickerMaxLetters = 5;

// Gives nothing when the reply lacks the value its sentence needs; the row then shows the failed
// label without a reason.
std::optional<QString> failedRuleReason(const QString& code, const api::ListingCheckWire& check) {
    const auto& why = i18n::t().listing.why;
    const auto& fmt = i18n::Fmt::current();
    if (code == u"stars") {
        if (!check.stars) {
            return std::nullopt;
        }
        return why.stars({.count = fmt.number(static_cast<double>(*check.stars), 0)});
    }
    if (code == u"active") {
        if (!check.lastActivityMs) {
            return std::nullopt;
        }
        return why.active({.date = listingDate(*check.lastActivityMs)});
    }
    if (code == u"notArchived") {
        return why.notArchived();
    }
    if (code == u"notFork") {
        return why.notFork();
    }
    if (code == u"age") {
        if (!check.createdAtMs) {
            return std::nullopt;
        }
        // A repository created on 1 March gets 31 March as its first possible day, 30 days later.
        return why.age({.date = listingDate(*check.createdAtMs),
                        .from = listingDate(*check.createdAtMs + kListingAgeMs)});
    }
    if (code == u"notListed") {
        return why.notListed();
    }
    return std::nullopt;  // an unknown rule has no reason
}

QString listingRuleLabel(const QString& code) {
    const auto& texts = i18n::t();
    const auto& rule = texts.listing.rule;
    if (code == u"stars") {
        return rule.stars();
    }
    if (code == u"active") {
        return rule.active();
    }
    if (code == u"notArchived") {
        return rule.notArchived();
    }
    if (code == u"notFork") {
        return rule.notFork();
    }
    if (code == u"age") {
        return rule.age();
    }
    if (code == u"notListed") {
        return rule.notListed();
    }
    // An unknown rule still gets a row, with its code inside the generic text.
    return texts.errors.generic({.code = code});
}

// A failure of another type, or one with a different status, counts as a definite answer, so
// list() then forgets its stored key.
bool outcomeUnknown(const std::exception& failure) {
    const auto* client = dynamic_cast<const api::CorvaneClientException*>(&failure);
    return client != nullptr && client->statusCode() == -1;
}

}  // namespace

QString tickerFormat(const QString& text) {
    QString out;
    for (const QChar c : text.toUpper()) {
        // Unfit characters are skipped one by one: "re-act19x" becomes "RE-ACT19X", and "REACT" is
        // left because the X comes after the fifth letter.
        if (c >= u'A' && c <= u'Z' && out.size() < kTickerMaxLetters) {
            out.append(c);
        }
    }
    return out;
}

bool tickerMatches(const QString& ticker) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{2,5}$"));
    return pattern.match(ticker).hasMatch();
}

std::vector<ListingRuleRow> listingRuleRows(const api::ListingCheckWire& check) {
    std::vector<ListingRuleRow> rows;
    rows.reserve(check.rules.size());
    for (const api::ListingRuleWire& rule : check.rules) {
        rows.push_back({.code = rule.code,
                        .passed = rule.passed,
                        .label = listingRuleLabel(rule.code),
                        .reason = rule.passed ? std::nullopt : failedRuleReason(rule.code, check)});
    }
    return rows;
}

QString listingDate(std::int64_t ms) {
    return i18n::Fmt::current().date(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

QString ipoPriceText(double price, std::optional<double> tickSize) {
    const int decimals = tickSize ? terminal::pricePrecisionOf(*tickSize) : 2;
    return i18n::Fmt::current().zld(price, {.decimals = decimals});
}

// --- ListRepoState ---

ListRepoState::ListRepoState(api::EndpointListings& listings, QObject* parent)
    : ChangeNotifier(parent), listings_(listings) {}

ListRepoState::~ListRepoState() = default;

// After close() listeners hear nothing more, so a view that is being torn down is not asked to
// redraw.
void ListRepoState::changed_() {
    if (!closed_) {
        notifyListeners();
    }
}

bool ListRepoState::eligible() const {
    const auto& result = state_.result;
    return result && !result->notFound && result->canListToday &&
           std::ranges::all_of(result->rules, [](const auto& rule) { return rule.passed; });
}

bool ListRepoState::tickerValid() const {
    return tickerMatches(state_.tickerText);
}

bool ListRepoState::canList() const {
    return eligible() && tickerValid() && state_.category.has_value() && !state_.listing;
}

// An empty ticker blocks listing through tickerValid() but shows no error.
std::optional<QString> ListRepoState::tickerError() const {
    if (state_.tickerText.isEmpty() || tickerValid()) {
        return std::nullopt;
    }
    return i18n::t().errors.listing.tickerInvalid();
}

void ListRepoState::repoEdited(const QString& text) {
    state_.repoText = text;
    if (!state_.checkedRepo || text.trimmed() == *state_.checkedRepo) {
        return;  // nothing checked, or the same repository with other spacing
    }
    state_.result.reset();
    state_.checkedRepo.reset();
    state_.error.reset();
    state_.checking = false;
    // A check in flight still holds the old number, so its reply is dropped when it arrives.
    ++state_.generation;
    changed_();
}

void ListRepoState::tickerEdited(const QString& text) {
    if (text != state_.tickerText) {
        state_.tickerText = text;
        changed_();
    }
}

void ListRepoState::choose(const QString& code) {
    if (!formEnabled() || state_.category == code) {
        return;
    }
    state_.category = code;
    changed_();
}

QCoro::Task<void> ListRepoState::check() {
    const QString repo = state_.repoText.trimmed();
    if (repo.isEmpty() || state_.listing || closed_) {
        co_return;
    }
    // If a first check takes 1 and a second takes 2, the first one's reply finds 2 and leaves
    // without touching the state.
    const int generation = ++state_.generation;
    state_.checking = true;
    state_.result.reset();
    state_.error.reset();
    // Set before the reply arrives, so that repoEdited() can tell an edit away from the repository
    // being checked.
    state_.checkedRepo = repo;
    changed_();

    const core::LifeGuard alive = life_.guard();
    std::optional<api::ListingCheckWire> result;
    std::optional<QString> failure;
    try {
        result = co_await listings_.check(repo);
    } catch (const api::ListingRefusedException& refusal) {
        failure = i18n::listingRefusalText(refusal);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("Listing check failed: ") + QString::fromUtf8(e.what()));
        failure = i18n::t().listing.failed();
    }
    // The guard is tested first, because closed_ and state_ can be read only while the object
    // lives.
    if (!alive || closed_ || state_.generation != generation) {
        co_return;  // closed, superseded or edited away
    }
    state_.checking = false;
    state_.result = std::move(result);
    if (state_.result && state_.result->notFound) {
        state_.error = i18n::t().errors.listing.notFound();
    } else {
        state_.error = failure;
    }
    // A reply without a suggestion empties the ticker field, while a category chosen after an
    // earlier check stays.
    if (state_.result && !state_.result->notFound) {
        // The suggestion as the server gave it: it does not pass through the formatter.
        state_.tickerText = state_.result->suggestedTicker.value_or(QString());
    }
    changed_();
}

QCoro::Task<std::optional<QString>> ListRepoState::list() {
    // The result and the category are dereferenced below, so both must hold a value here.
    if (!state_.result || !state_.category || !canList() || closed_) {
        co_return std::nullopt;
    }
    // Set before the first wait: canList() is false from here on, so a second tap sends nothing.
    state_.listing = true;
    state_.error.reset();
    changed_();

    // The server's own spelling of the repository comes first, then the text that was checked,
    // then the field's text.
    QString repo =
        state_.result->repo.value_or(state_.checkedRepo.value_or(state_.repoText.trimmed()));
    QString ticker = state_.tickerText;
    QString category = *state_.category;
    // The same listing again after a call without an answer carries that call's key.
    QString key;
    // The three values must match together. Changing the ticker after an unanswered call makes a
    // new key that replaces the stored one, so changing it back makes yet another.
    if (unanswered_ && unanswered_->repo == repo && unanswered_->ticker == ticker &&
        unanswered_->category == category) {
        key = QString(unanswered_->key);
    } else {
        key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Stored before the call goes out, so the key is still there when the call ends in an
        // exception.
        unanswered_ = SentListing{.repo = repo, .ticker = ticker, .category = category, .key = key};
    }

    const core::LifeGuard alive = life_.guard();
    std::optional<QString> symbol;
    std::optional<QString> failure;
    bool unknown = false;
    try {
        // Named arguments: temporaries inside a co_await operand are destroyed twice by GCC 12.
        api::ListingsListRequest request{.repo = repo, .ticker = ticker, .category = category};
        api::CallOptions options{.idempotencyKey = key};
        const api::ContractWire contract =
            co_await listings_.list(std::move(request), std::move(options));
        symbol = contract.symbol;
    } catch (const api::ListingRefusedException& refusal) {
        failure = i18n::listingRefusalText(refusal);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("Listing failed: ") + QString::fromUtf8(e.what()));
        failure = i18n::t().listing.failed();
        unknown = outcomeUnknown(e);
    }
    if (!alive || closed_) {
        co_return std::nullopt;  // a closed sheet gives its caller nothing
    }
    // A contract or a definite refusal settles the call, so the next attempt gets a fresh key even
    // for the same values.
    if (!unknown) {
        unanswered_.reset();
    }
    state_.listing = false;
    state_.error = failure;
    changed_();
    // The symbol is empty after a failure, whose text is then in the state's error.
    co_return symbol;
}

void ListRepoState::close() {
    closed_ = true;
}

}  // namespace pm::app::listing
