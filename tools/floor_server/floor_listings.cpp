/*
 * Decides whether a trader may turn a known repository into a contract, and builds that contract
 * when the answer is yes. The constructor loads the repository table once; check() and list() both
 * go through find(), rules() and ipoPrice(), so a preview and the listing after it agree on the
 * start price. list() adds the terms to the catalog first and then hands the stored entry to the
 * market, which keeps a pointer to it. Delisting is only vetted here, while save() and restore()
 * carry the added contracts, the delisted symbols and the daily limit across restarts.
 */
#include "floor_server/floor_listings.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_identity.h"
#include "floor_server/floor_shared.h"

namespace pm::floor {

namespace {

constexpr double kTickSize = 0.01;

// Throws what refusal() makes of the wire exception. Being noreturn, it lets callers use a
// looked-up pointer straight after the null check that refuses.
[[noreturn]] void refuse(api::ListingRefusal code) {
    api::ListingRefusedException error;
    error.code = code;
    throw refusal(error);
}

}  // namespace

FloorListings::FloorListings(CatalogStore& catalog, FloorMarket& market, const core::Clock& clock,
                             const QString& repositoriesPath)
    : catalog_(catalog), market_(market), clock_(clock) {
    QFile file(repositoriesPath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + repositoriesPath.toStdString());
    }
    try {
        const core::Json root = core::parseJson(file.readAll());
        for (const core::Json& entry : core::readArray(root, "repositories")) {
            Repository repository;
            repository.name = core::readQString(entry, "repo");
            // The stored name must already be in the bare form: a link or a name with spaces
            // around it would come back changed and is rejected, since find() compares against
            // owner/name as stored.
            if (repositoryName(repository.name) != repository.name) {
                throw std::runtime_error("not an owner/name: " + text(repository.name));
            }
            repository.id = core::readInt(entry, "id");
            repository.stars = core::readInt(entry, "stars");
            repository.createdDaysAgo = static_cast<int>(core::readInt(entry, "createdDaysAgo"));
            repository.activeDaysAgo = static_cast<int>(core::readInt(entry, "activeDaysAgo"));
            repository.archived = core::readBool(entry, "archived");
            repository.fork = core::readBool(entry, "fork");
            repositories_.push_back(std::move(repository));
        }
    } catch (const std::exception& error) {
        // Whatever fails above, from bad JSON to a bad name, is thrown again with the path in
        // front, so that the error names the file.
        throw std::runtime_error(repositoriesPath.toStdString() + ": " + error.what());
    }
}

std::optional<QString> FloorListings::repositoryName(const QString& typed) {
    // The code host's rules: an owner of up to 39 letters, digits and inner hyphens; a name of up
    // to 100 letters, digits, '.', '-' and '_', other than "." and "..".
    static const QRegularExpression form(QStringLiteral(
        "^([A-Za-z0-9](?:[A-Za-z0-9-]{0,37}[A-Za-z0-9])?)/([A-Za-z0-9._-]{1,100})$"));
    static const QRegularExpression link(
        QStringLiteral("^(?:https?://)?(?:www\\.)?github\\.com/([^/?#]+)/([^/?#]+)(?:[/?#].*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString candidate = typed.trimmed();
    if (const QRegularExpressionMatch match = link.match(candidate); match.hasMatch()) {
        candidate = match.captured(1) + u'/' + match.captured(2);
        // Clone links end in .git, which is not part of the name: owner/tool.git becomes
        // owner/tool. Only links are shortened; text typed as owner/name keeps its ending.
        if (candidate.endsWith(QLatin1String(".git"))) {
            candidate.chop(4);
        }
    }
    const QRegularExpressionMatch match = form.match(candidate);
    if (!match.hasMatch() || match.captured(2) == u"." || match.captured(2) == u"..") {
        return std::nullopt;
    }
    return candidate;
}

// Points into repositories_, which only the constructor fills, so the result stays valid while
// this object lives. Null covers both text of the wrong form and a repository the table lacks.
const FloorListings::Repository* FloorListings::find(const QString& typed) const {
    const std::optional<QString> name = repositoryName(typed);
    if (!name) {
        return nullptr;
    }
    // Names on the code host do not depend on case.
    const auto it = std::ranges::find_if(repositories_, [&](const Repository& repository) {
        return repository.name.compare(*name, Qt::CaseInsensitive) == 0;
    });
    return it == repositories_.end() ? nullptr : &*it;
}

// Asks the catalog, not listedHere_, so a contract of any source that names the repository counts.
// A delisted one does not, which leaves its repository free to be listed again.
bool FloorListings::trades(const QString& repo) const {
    return std::ranges::any_of(catalog_.contracts(), [&](const ContractTerms& terms) {
        return terms.listed && terms.wire.repo &&
               terms.wire.repo->compare(repo, Qt::CaseInsensitive) == 0;
    });
}

// Compares UTC day starts, not elapsed time: after a listing at 23:59 UTC the trader may list
// again one minute later.
bool FloorListings::listedToday(const Trader& trader, std::int64_t nowMs) const {
    const auto it = lastListingDay_.constFind(trader.id);
    return it != lastListingDay_.constEnd() && *it == utcDayStart(nowMs);
}

std::vector<api::ListingRuleWire> FloorListings::rules(const Repository& repository) const {
    // The limits themselves pass: exactly 5000 stars, 90 idle days or an age of 30 days is enough.
    // The last entry reads the catalog, so its result changes once the repository is listed.
    return {{.code = "stars", .passed = repository.stars >= kMinStars},
            {.code = "active", .passed = repository.activeDaysAgo <= kMaxIdleDays},
            {.code = "notArchived", .passed = !repository.archived},
            {.code = "notFork", .passed = !repository.fork},
            {.code = "age", .passed = repository.createdDaysAgo >= kMinAgeDays},
            {.code = "notListed", .passed = !trades(repository.name)}};
}

// For a name like "qtbase" the candidates are QTBA, QTBS, QTBE, then QTB, QTA, QTS, QTE, then the
// two-letter ones. A name with fewer than two ASCII letters gives none, and so does one whose
// candidates are all taken or objectionable.
std::optional<QString> FloorListings::suggestTicker(const Repository& repository) const {
    QString letters;
    for (const QChar c : repository.name.section(u'/', 1)) {
        // isLetter() also accepts letters beyond ASCII; they are dropped because list() takes only
        // A to Z.
        if (c.isLetter() && c.unicode() < 128) {
            letters += c.toUpper();
        }
    }
    // The name's first letters, then a later letter in place of the last one, until one is free.
    for (int length = std::min<int>(4, static_cast<int>(letters.size())); length >= 2; --length) {
        for (qsizetype last = length - 1; last < letters.size(); ++last) {
            const QString ticker = letters.left(length - 1) + letters.at(last);
            if (catalog_.find(ticker) == nullptr && !isObjectionable(ticker)) {
                return ticker;
            }
        }
    }
    return std::nullopt;
}

// 10000 stars give 10 + 100 / 10 = 20.00. The cap of 500 is reached at 24010000 stars, whose root
// is 4900.
double FloorListings::ipoPrice(const Repository& repository) {
    // More stars, a dearer start: 10 ZLD plus a tenth of the square root of the stars.
    const double price = 10.0 + std::sqrt(static_cast<double>(repository.stars)) / 10.0;
    // Rounds in whole ticks, so the market starts on a tick: 5000 stars give 17.071, which is 1707
    // ticks or 17.07.
    return std::round(std::min(price, 500.0) / kTickSize) * kTickSize;
}

// Only reports and reserves nothing, so list() tests everything again and the suggested ticker may
// be taken by then. An unknown repository returns early with just canListToday and notFound set;
// one that fails rules still gets the full verdict.
api::ListingCheckWire FloorListings::check(const Trader& trader, const QString& typed,
                                           std::int64_t nowMs) const {
    api::ListingCheckWire verdict;
    verdict.canListToday = !listedToday(trader, nowMs);
    const Repository* repository = find(typed);
    if (repository == nullptr) {
        verdict.notFound = true;
        return verdict;
    }
    verdict.repoId = repository->id;
    verdict.repo = repository->name;
    verdict.stars = repository->stars;
    // The table holds ages, not dates, so both times move along with nowMs.
    verdict.createdAtMs = nowMs - repository->createdDaysAgo * kDayMs;
    verdict.lastActivityMs = nowMs - repository->activeDaysAgo * kDayMs;
    verdict.archived = repository->archived;
    verdict.fork = repository->fork;
    verdict.iconUrl =
        QStringLiteral("https://github.com/%1.png").arg(repository->name.section(u'/', 0, 0));
    verdict.rules = rules(*repository);
    verdict.suggestedTicker = suggestTicker(*repository);
    verdict.ipoPrice = ipoPrice(*repository);
    verdict.tickSize = kTickSize;
    return verdict;
}

// Every refusal comes before the first change, so a refused call leaves the catalog, the market
// and the daily limit as they were. When several tests fail, their order decides which code the
// trader gets.
const ContractTerms& FloorListings::list(const Trader& trader, const QString& typed,
                                         const QString& ticker, const QString& category,
                                         std::int64_t nowMs) {
    static const QRegularExpression tickerForm(QStringLiteral("^[A-Z]{2,5}$"));
    const Repository* repository = find(typed);
    if (repository == nullptr) {
        refuse(api::ListingRefusal::notFound);
    }
    // rules() would fail on this too; testing it first gives the exact alreadyListed in place of
    // the general code.
    if (trades(repository->name)) {
        refuse(api::ListingRefusal::alreadyListed);
    }
    const std::vector<api::ListingRuleWire> checked = rules(*repository);
    if (!std::ranges::all_of(checked, [](const auto& rule) { return rule.passed; })) {
        refuse(api::ListingRefusal::rules);
    }
    if (!tickerForm.match(ticker).hasMatch()) {
        refuse(api::ListingRefusal::tickerInvalid);
    }
    if (isObjectionable(ticker)) {
        refuse(api::ListingRefusal::tickerObjectionable);
    }
    // A delisted contract keeps its ticker: its history stays readable under it.
    if (catalog_.find(ticker) != nullptr) {
        refuse(api::ListingRefusal::tickerTaken);
    }
    if (!catalog_.hasCategory(category)) {
        refuse(api::ListingRefusal::categoryInvalid);
    }
    if (listedToday(trader, nowMs)) {
        refuse(api::ListingRefusal::dailyLimit);
    }

    const QString owner = repository->name.section(u'/', 0, 0);
    ContractTerms terms;
    terms.wire.symbol = ticker;
    terms.wire.name = repository->name.section(u'/', 1);
    terms.wire.category = category;
    terms.wire.tickSize = kTickSize;
    terms.wire.feePerSide = 0.2;
    terms.wire.initialMargin = 300;
    terms.wire.positionLimit = 200;
    terms.wire.iconUrl = QStringLiteral("https://github.com/%1.png").arg(owner);
    terms.wire.repo = repository->name;
    terms.wire.listedBy = trader.handle;
    terms.wire.listedAtMs = nowMs;
    terms.wire.source = QStringLiteral("listing");
    terms.wire.glyph = ticker.left(2);
    terms.wire.creditName = QStringLiteral("GitHub");
    terms.wire.creditUrl = QStringLiteral("https://github.com/") + repository->name;
    terms.names.insert(QStringLiteral("en"), terms.wire.name);
    // Worked out from the table again, so the caller has no say in the price.
    terms.startPrice = ipoPrice(*repository);
    terms.dailyVolatility = 0.03;
    terms.tradesPerSecond = 1.0;
    // The market keeps the address of the terms it is given, so it must get the catalog's entry
    // and not the local, which is gone after the return. Zero days of history means no past bars.
    const ContractTerms& added = catalog_.add(std::move(terms));
    market_.add(added, nowMs, 0);
    // Both notes come after the two adds: if one of those throws, the trader's day is not used up
    // and save() is not given the symbol.
    listedHere_.push_back(ticker);
    lastListingDay_.insert(trader.id, utcDayStart(nowMs));
    return added;
}

// An unknown or already delisted symbol is reported before the right to delist is looked at. The
// house test comes last, so someone who is not an admin gets notAdmin for a house contract too.
void FloorListings::checkDelist(const QString& symbol, bool admin) const {
    const ContractTerms* terms = catalog_.find(symbol);
    if (terms == nullptr || !terms->listed) {
        refuse(api::ListingRefusal::unknownSymbol);
    }
    if (!admin) {
        refuse(api::ListingRefusal::notAdmin);
    }
    if (terms->wire.source == u"house") {
        refuse(api::ListingRefusal::houseContract);
    }
}

// Contracts in listedHere_ are written with their full terms, delisted ones of any source by
// symbol alone. A contract listed here and delisted later is in both arrays, and restore() needs
// both to bring it back as delisted.
core::Json FloorListings::save() const {
    core::Json added = core::Json::array();
    for (const QString& symbol : listedHere_) {
        // Relies on each symbol of listedHere_ staying findable in the catalog, delisted or not.
        added.push_back(CatalogStore::jsonOf(*catalog_.find(symbol)));
    }
    core::Json delisted = core::Json::array();
    for (const ContractTerms& terms : catalog_.contracts()) {
        if (!terms.listed) {
            delisted.push_back(text(terms.wire.symbol));
        }
    }
    core::Json days = core::Json::object();
    for (auto it = lastListingDay_.constBegin(); it != lastListingDay_.constEnd(); ++it) {
        days[text(it.key().toString(QUuid::WithoutBraces))] = it.value();
    }
    return core::Json{{"epoch", catalog_.epoch()},
                      {"added", std::move(added)},
                      {"delisted", std::move(delisted)},
                      {"lastListingDay", std::move(days)}};
}

// Reads and converts all of the state before the first change, so that state of the wrong form
// throws while the catalog, the market and the members are still untouched.
void FloorListings::restore(const core::Json& state) {
    const std::int64_t nowMs = clock_.nowMilliseconds();
    std::vector<ContractTerms> added;
    for (const core::Json& entry : core::readArray(state, "added")) {
        added.push_back(CatalogStore::termsOf(entry));
    }
    std::vector<QString> delisted;
    for (const core::Json& symbol : core::readArray(state, "delisted")) {
        delisted.push_back(QString::fromStdString(core::asString(symbol, "a symbol")));
    }
    QHash<QUuid, std::int64_t> days;
    for (const auto& [trader, day] : core::readObject(state, "lastListingDay").items()) {
        days.insert(QUuid(QString::fromStdString(trader)), core::asInt(day, "a day"));
    }
    const std::int64_t epoch = core::readInt(state, "epoch");

    for (ContractTerms& terms : added) {
        // The catalog's own entry wins over the saved one. It is not noted in listedHere_ here, so
        // a later save() does not write its terms on account of this entry.
        if (catalog_.find(terms.wire.symbol) != nullptr) {
            continue;
        }
        // Copied first, because the next statement moves the terms away.
        const QString symbol = terms.wire.symbol;
        market_.add(catalog_.add(std::move(terms)), nowMs, 0);
        listedHere_.push_back(symbol);
    }
    // Runs after the adds, since a delisted symbol may be one that was just put back.
    for (const QString& symbol : delisted) {
        catalog_.delist(symbol);
    }
    catalog_.setEpoch(epoch);
    lastListingDay_ = std::move(days);
}

}  // namespace pm::floor
