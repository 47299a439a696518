/*
 * Turns strategy text into a StrategyProgram, one line at a time. parseStrategy() splits the text,
 * has lexLine() cut each line into tokens, copies calc blocks as raw lines, and gives every other
 * statement line to a fresh LineParser. That parser reads the keyword, then the fixed words and
 * expressions of its form, moving one index through the tokens by recursive descent. The first
 * mistake on a line throws ParseError, which parseStrategy() catches and records, so later lines
 * are still parsed. Comment lines wait in a pending list for the next statement. Whether a name
 * exists is not checked here.
 */
#include "strategy_language/parser.h"

#include <array>
#include <charconv>
#include <climits>
#include <limits>
#include <string>

#include "strategy_language/tokens.h"

namespace pm::strategy_language {

namespace {

using Kind = StrategyTokenKind;

// The order is the numbering: index plus one is the weekday, so monday is 1 and sunday is 7. Both
// weekly rebalances and weekdayName() depend on it.
constexpr std::array<const char16_t*, 7> kDays = {u"monday", u"tuesday",  u"wednesday", u"thursday",
                                                  u"friday", u"saturday", u"sunday"};

// Words that belong to the statement around an expression. value() refuses them, so "score on 1h"
// reports a missing value instead of reading "on" as a name. Adding a word here stops expressions
// from using it as a name.
constexpr std::array<const char16_t*, 10> kNoValueWords = {
    u"on", u"ascending", u"if", u"and", u"or", u"except", u"sell", u"up", u"each", u"equal"};

// A dot after one of these joins the next word into a single name, so ta.sma is one name. After
// anything else a dot is a field access, handled in postfixLevel().
constexpr std::array<const char16_t*, 4> kNamePrefixes = {u"ta", u"math", u"position",
                                                          u"dayofweek"};

template <std::size_t N>
bool contains(const std::array<const char16_t*, N>& words, QStringView text) {
    for (const char16_t* word : words) {
        if (text == QStringView(word))
            return true;
    }
    return false;
}

// Carries one error out of any parsing depth. It does not derive from std::exception, so a handler
// for that type would miss it; parseStrategy() catches it by its own type.
struct ParseError {
    StrategyError error;
};

bool isBlank(QStringView line) {
    for (QChar c : line) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

QString trimRight(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.left(end).toString();
}

// Reads a canonical number spelling as a double, as a 64-bit float parse does: below the
// smallest double is zero, beyond the largest is infinity, which the checker's own rules then
// refuse with their own messages. Only digits and one dot reach here.
double numberValue(const QString& canonical) {
    const std::string ascii = canonical.toStdString();
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        const qsizetype dot = canonical.indexOf(u'.');
        // from_chars reports overflow and underflow with the same code. In canonical form a value
        // below 1 has exactly 0 before the dot, which tells them apart: a tiny fraction becomes 0,
        // and a whole part of 400 digits becomes infinity.
        const bool huge = canonical.left(dot < 0 ? canonical.size() : dot) != u"0";
        return huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

// Parses the tokens of one statement line and is then thrown away. The token list does not change
// after construction, so references and pointers from take() and peek() stay valid while index_
// moves on. Failing methods throw and restore no state.
class LineParser {
  public:
    LineParser(std::vector<StrategyToken> tokens, int line)
        : tokens_(std::move(tokens)), line_(line) {}

    StatementPtr parseStatement();

  private:
    // --- cursor ------------------------------------------------------------------------------
    bool atEnd() const { return index_ >= tokens_.size(); }
    const StrategyToken* peek(std::size_t ahead = 0) const {
        return index_ + ahead < tokens_.size() ? &tokens_[index_ + ahead] : nullptr;
    }
    static SourcePos posOf(const StrategyToken& token) { return {token.line, token.column}; }
    // At the end of the line the position is the column just past the last token: a last token at
    // column 5 with 3 characters gives 8.
    SourcePos here() const {
        if (!atEnd())
            return posOf(tokens_[index_]);
        if (tokens_.empty())
            return {line_, 1};
        const StrategyToken& last = tokens_.back();
        return {line_, last.column + int(last.text.size())};
    }
    QString found() const {
        return atEnd() ? QStringLiteral("the end of the line")
                       : u'\'' + tokens_[index_].text + u'\'';
    }
    [[noreturn]] void failAt(SourcePos pos, const QString& message) const {
        throw ParseError{StrategyError{pos, message}};
    }
    [[noreturn]] void fail(const QString& message) const { failAt(here(), message); }

    const StrategyToken& take() {
        if (atEnd())
            fail(QStringLiteral("the line ends too soon"));
        return tokens_[index_++];
    }
    bool peekWord(QStringView word) const { return !atEnd() && tokens_[index_].isWord(word); }
    bool peekOp(QStringView op) const { return !atEnd() && tokens_[index_].isOp(op); }
    bool peekText(QStringView text) const { return !atEnd() && tokens_[index_].text == text; }

    const StrategyToken& expectOp(QStringView op) {
        if (!peekOp(op))
            fail(QStringLiteral("expected '%1', found %2").arg(op, found()));
        return take();
    }
    const StrategyToken& expectWord(QStringView word, QStringView after = {}) {
        if (!peekWord(word)) {
            if (after.isEmpty())
                fail(QStringLiteral("expected '%1', found %2").arg(word, found()));
            fail(QStringLiteral("expected '%1' after %2, found %3").arg(word, after, found()));
        }
        return take();
    }
    QString expectName(QStringView what, SourcePos* pos) {
        if (atEnd() || tokens_[index_].kind != Kind::word) {
            fail(QStringLiteral("expected %1, found %2").arg(what, found()));
        }
        *pos = here();
        return take().text;
    }
    // Keeps both the value and the cleaned spelling: 07.50 gives 7.5 and "7.5", and with negative
    // set -7.5 and "-7.5".
    NumberPtr numberFrom(const StrategyToken& token, SourcePos pos, bool negative) {
        const QString canonical = canonicalNumber(token.text);
        const double value = numberValue(canonical);
        if (negative)
            return std::make_shared<NumberExpr>(pos, -value, u'-' + canonical);
        return std::make_shared<NumberExpr>(pos, value, canonical);
    }
    NumberPtr number() {
        if (atEnd() || tokens_[index_].kind != Kind::number) {
            fail(QStringLiteral("expected a number, found %1").arg(found()));
        }
        const StrategyToken& token = take();
        return numberFrom(token, posOf(token), false);
    }
    // Folds the minus into the number and takes the position of the minus. Expressions do not come
    // through here: there negationLevel() wraps the number in a UnaryExpr. A minus with no number
    // after it falls to number(), which fails at the minus.
    NumberPtr signedNumber() {
        if (peekOp(u"-") && peek(1) && peek(1)->kind == Kind::number) {
            const SourcePos minus = here();
            take();
            return numberFrom(take(), minus, true);
        }
        return number();
    }
    StrategyTimeframe timeframe() {
        if (!atEnd() && tokens_[index_].kind == Kind::timeframe) {
            // The token is taken only once parseTimeframe() accepts it, so the failure below
            // points at the offending token and not past it.
            if (auto tf = parseTimeframe(tokens_[index_].text)) {
                take();
                return *tf;
            }
        }
        fail(QStringLiteral("timeframes are 5m, 15m, 1h, 4h and 1d"));
    }
    struct OnPart {
        std::optional<StrategyTimeframe> timeframe;
        std::optional<SourcePos> pos;
    };
    // The position is that of the timeframe, not of the word "on". Without "on" both members are
    // empty and nothing is consumed, but "on" with no timeframe after it is an error.
    OnPart optionalOn() {
        if (!peekWord(u"on"))
            return {};
        take();
        const SourcePos pos = here();
        return {timeframe(), pos};
    }
    // Without this check, extra tokens such as the 7 in "cap 5 7" would be dropped silently.
    void expectEnd() const {
        if (!atEnd()) {
            failAt(posOf(tokens_[index_]),
                   QStringLiteral("unexpected '%1'").arg(tokens_[index_].text));
        }
    }

    // --- statements --------------------------------------------------------------------------
    StatementPtr rebalance(SourcePos pos);
    std::pair<int, int> time();
    UniverseSelection universeItems();
    UniverseItem universeItem();

    // --- expressions -------------------------------------------------------------------------
    static_assert(kMaxExpressionHeight == 512, "the message below spells the height");
    // Wraps each node built from other expressions. Chains such as a + a + a grow the tree in a
    // loop without raising nesting_, so the height needs its own limit, read from the node's
    // depth.
    ExprPtr checked(ExprPtr node) const {
        if (node->depth > kMaxExpressionHeight) {
            failAt(node->pos,
                   QStringLiteral("this line has more than 512 parts; the most is 128"));
        }
        return node;
    }
    static QString tooDeep() {
        return QStringLiteral("this expression is nested too deeply: the most is %1 levels")
            .arg(kMaxExpressionNesting);
    }
    ExprPtr expression();
    ExprPtr orLevel();
    ExprPtr andLevel();
    ExprPtr notLevel();
    ExprPtr equalityLevel();
    ExprPtr comparisonLevel();
    ExprPtr additiveLevel();
    ExprPtr multiplicativeLevel();
    ExprPtr negationLevel();
    ExprPtr postfixLevel();
    ExprPtr value();

    std::vector<StrategyToken> tokens_;
    int line_;
    std::size_t index_ = 0;
    // Counts the open expression() calls. A throw leaves it raised, which has no effect because
    // the parser is discarded with its line.
    int nesting_ = 0;
};

// Needs at least one token, which parseStrategy() ensures. Parts are read into locals before
// make_shared, with at most one token-reading call left in its argument list: C++ does not fix the
// order in which arguments are evaluated, so two such calls could read the line out of order.
StatementPtr LineParser::parseStatement() {
    const StrategyToken& first = tokens_.front();
    if (first.kind != Kind::word) {
        failAt(posOf(first),
               QStringLiteral("a line starts with a keyword, not '%1'").arg(first.text));
    }
    const SourcePos pos = posOf(first);
    const QString keyword = take().text;
    StatementPtr statement;
    if (keyword == u"strategy") {
        if (!atEnd() && tokens_[index_].kind == Kind::string) {
            const SourcePos namePos = here();
            const QString text = take().text;
            // The token still has its quotes; mid drops the first and last character, so a token
            // of 5 characters gives a name of 3.
            statement =
                std::make_shared<StrategyStatement>(pos, text.mid(1, text.size() - 2), namePos);
        } else if (!atEnd() && tokens_[index_].kind == Kind::invalid &&
                   tokens_[index_].text.startsWith(u'"')) {
            fail(QStringLiteral("the name has no closing \""));
        } else {
            fail(QStringLiteral("expected the strategy's name in quotes, found %1").arg(found()));
        }
    } else if (keyword == u"cap") {
        statement = std::make_shared<CapStatement>(pos, number());
    } else if (keyword == u"universe") {
        statement = std::make_shared<UniverseStatement>(pos, universeItems());
    } else if (keyword == u"input") {
        SourcePos namePos;
        const QString name = expectName(u"the input's name", &namePos);
        expectOp(u"=");
        NumberPtr value = signedNumber();
        expectOp(u"(");
        NumberPtr low = signedNumber();
        expectOp(u"..");
        NumberPtr high = signedNumber();
        expectOp(u")");
        statement = std::make_shared<InputStatement>(pos, name, namePos, value, low, high);
    } else if (keyword == u"let") {
        SourcePos namePos;
        const QString name = expectName(u"a name", &namePos);
        // No list and an empty list differ: "let x = 1" leaves the optional unset, while "let x()
        // = 1" holds a list of no names.
        std::optional<QStringList> params;
        if (peekOp(u"(")) {
            take();
            params.emplace();
            if (peekOp(u")")) {
                take();
            } else {
                SourcePos ignored;
                params->append(expectName(u"a parameter", &ignored));
                while (peekOp(u",")) {
                    take();
                    params->append(expectName(u"a parameter", &ignored));
                }
                expectOp(u")");
            }
        }
        expectOp(u"=");
        ExprPtr body = expression();
        statement = std::make_shared<LetStatement>(pos, name, namePos, params, body);
    } else if (keyword == u"skip") {
        expectWord(u"if", u"skip");
        ExprPtr expr = expression();
        statement = std::make_shared<SkipStatement>(pos, expr, optionalOn().timeframe);
    } else if (keyword == u"score") {
        ExprPtr expr = expression();
        // The order is fixed: "ascending" comes before "on". Written after it, the word is left
        // over and expectEnd() refuses it.
        bool ascending = false;
        if (peekWord(u"ascending")) {
            take();
            ascending = true;
        }
        statement = std::make_shared<ScoreStatement>(pos, expr, ascending, optionalOn().timeframe);
    } else if (keyword == u"pick") {
        expectWord(u"top", u"pick");
        NumberPtr top = number();
        NumberPtr bottom;
        if (peekOp(u",")) {
            take();
            expectWord(u"short");
            expectWord(u"bottom", u"short");
            bottom = number();
        }
        statement = std::make_shared<PickStatement>(pos, top, bottom);
    } else if (keyword == u"weight") {
        // Has to be tested before expression(), which refuses "equal" as a value.
        if (peekWord(u"equal")) {
            take();
            statement = std::make_shared<WeightEqualStatement>(pos);
        } else {
            ExprPtr expr = expression();
            statement = std::make_shared<WeightStatement>(pos, expr, optionalOn().timeframe);
        }
    } else if (keyword == u"size") {
        expectWord(u"risk", u"size");
        NumberPtr percent = number();
        expectOp(u"%");
        expectWord(u"per");
        expectWord(u"position", u"per");
        statement = std::make_shared<SizeRiskStatement>(pos, percent);
    } else if (keyword == u"rebalance") {
        statement = rebalance(pos);
    } else if (keyword == u"keep") {
        expectWord(u"while", u"keep");
        expectWord(u"rank");
        expectOp(u"<=");
        statement = std::make_shared<KeepStatement>(pos, number());
    } else if (keyword == u"resize") {
        expectWord(u"when", u"resize");
        expectWord(u"off");
        expectWord(u"by");
        NumberPtr percent = number();
        expectOp(u"%");
        statement = std::make_shared<ResizeStatement>(pos, percent);
    } else if (keyword == u"enter") {
        expectWord(u"only", u"enter");
        expectWord(u"if");
        ExprPtr expr = expression();
        statement = std::make_shared<EnterStatement>(pos, expr, optionalOn().timeframe);
    } else if (keyword == u"exit") {
        if (peekWord(u"if")) {
            take();
            ExprPtr expr = expression();
            statement = std::make_shared<ExitIfStatement>(pos, expr, optionalOn().timeframe);
        } else if (peekWord(u"after")) {
            take();
            NumberPtr count = number();
            ExitAfterUnit unit = ExitAfterUnit::bars;
            // Singular and plural are both accepted whatever the count, so "exit after 1 bars"
            // parses.
            if (peekText(u"bars") || peekText(u"bar")) {
                unit = ExitAfterUnit::bars;
            } else if (peekText(u"hours") || peekText(u"hour")) {
                unit = ExitAfterUnit::hours;
            } else if (peekText(u"days") || peekText(u"day")) {
                unit = ExitAfterUnit::days;
            } else {
                fail(QStringLiteral("expected bars, hours or days, found %1").arg(found()));
            }
            take();
            const OnPart on = optionalOn();
            statement =
                std::make_shared<ExitAfterStatement>(pos, count, unit, on.timeframe, on.pos);
        } else {
            fail(QStringLiteral("expected 'if' or 'after' after exit, found %1").arg(found()));
        }
    } else if (keyword == u"add") {
        expectWord(u"if", u"add");
        ExprPtr expr = expression();
        // The timeframe belongs to the condition, so it comes before the first comma: "add if x on
        // 1h, up to 3 times, 50% each".
        const OnPart on = optionalOn();
        expectOp(u",");
        expectWord(u"up");
        expectWord(u"to");
        NumberPtr times = number();
        if (!peekWord(u"times") && !peekWord(u"time")) {
            fail(QStringLiteral("expected 'times', found %1").arg(found()));
        }
        take();
        expectOp(u",");
        NumberPtr percent = number();
        expectOp(u"%");
        expectWord(u"each");
        statement = std::make_shared<AddStatement>(pos, expr, on.timeframe, times, percent);
    } else if (keyword == u"stop") {
        ExprPtr expr = expression();
        statement = std::make_shared<StopStatement>(pos, expr, optionalOn().timeframe);
    } else if (keyword == u"target") {
        ExprPtr expr = expression();
        const OnPart on = optionalOn();
        NumberPtr sell;
        if (peekOp(u",")) {
            take();
            expectWord(u"sell");
            sell = number();
            expectOp(u"%");
        }
        statement = std::make_shared<TargetStatement>(pos, expr, on.timeframe, sell);
    } else if (keyword == u"move") {
        for (const char16_t* word : {u"stop", u"to", u"entry", u"after", u"first", u"target"}) {
            expectWord(word);
        }
        statement = std::make_shared<MoveStopStatement>(pos);
    } else if (keyword == u"trail") {
        expectWord(u"after", u"trail");
        auto trailUnit = [this]() {
            if (peekText(u"atr")) {
                take();
                return TrailUnit::atr;
            }
            if (peekText(u"ticks") || peekText(u"tick")) {
                take();
                return TrailUnit::ticks;
            }
            fail(QStringLiteral("expected atr or ticks, found %1").arg(found()));
        };
        NumberPtr after = number();
        const TrailUnit unit = trailUnit();
        expectWord(u"by");
        NumberPtr by = number();
        // Saved before trailUnit() consumes the token, so "trail after 2 atr by 10 ticks" is
        // reported at "ticks" and not behind it.
        const SourcePos secondUnit = here();
        if (trailUnit() != unit) {
            failAt(secondUnit,
                   QStringLiteral("a trail's distances are both in atr or both in ticks"));
        }
        const OnPart on = optionalOn();
        bool breakeven = false;
        if (peekOp(u",")) {
            take();
            expectWord(u"breakeven");
            breakeven = true;
        }
        statement =
            std::make_shared<TrailStatement>(pos, unit, after, by, on.timeframe, on.pos, breakeven);
    } else if (keyword == u"after") {
        expectWord(u"exit", u"after");
        expectWord(u"wait");
        NumberPtr count = number();
        if (!peekWord(u"rebalances") && !peekWord(u"rebalance")) {
            fail(QStringLiteral("expected 'rebalances', found %1").arg(found()));
        }
        take();
        statement = std::make_shared<WaitStatement>(pos, count);
    } else if (keyword == u"kill") {
        expectWord(u"at", u"kill");
        expectWord(u"drawdown");
        NumberPtr percent = number();
        expectOp(u"%");
        statement = std::make_shared<KillStatement>(pos, percent);
    } else {
        // The keyword is already taken, so fail() would point at the token after it.
        failAt(pos, QStringLiteral("unknown statement '%1'").arg(keyword));
    }
    expectEnd();
    return statement;
}

StatementPtr LineParser::rebalance(SourcePos pos) {
    if (peekWord(u"hourly")) {
        take();
        return std::make_shared<RebalanceStatement>(pos, RebalanceKind::hourly);
    }
    if (peekWord(u"every")) {
        take();
        const StrategyToken* token = peek();
        // Reads the hours from the token itself and not through timeframe(), which accepts only
        // what parseTimeframe() knows. A token such as 15m fails on its last letter.
        if (!token || token->kind != Kind::timeframe || !token->text.endsWith(u'h')) {
            fail(QStringLiteral("expected hours after every, e.g. every 4h"));
        }
        const SourcePos valuePos = here();
        const std::string digits = token->text.chopped(1).toStdString();
        take();
        // More digits than an int holds: keep the line and let the checker refuse the count.
        long long hours = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), hours);
        if (ec == std::errc::result_out_of_range || hours > INT_MAX)
            hours = INT_MAX;
        // "every 1h" becomes the hourly kind, the same as "rebalance hourly", though it also
        // carries its hours and position. 4h gives everyHours with hours = 4.
        auto statement = std::make_shared<RebalanceStatement>(
            pos, hours == 1 ? RebalanceKind::hourly : RebalanceKind::everyHours);
        statement->hours = int(hours);
        statement->valuePos = valuePos;
        return statement;
    }
    if (peekWord(u"daily")) {
        take();
        expectWord(u"at", u"daily");
        const SourcePos valuePos = here();
        const auto [hour, minute] = time();
        auto statement = std::make_shared<RebalanceStatement>(pos, RebalanceKind::daily);
        statement->hour = hour;
        statement->minute = minute;
        statement->valuePos = valuePos;
        return statement;
    }
    if (peekWord(u"weekly")) {
        take();
        expectWord(u"on", u"weekly");
        // 0 means no match. The loop compares the same token with each day and consumes nothing,
        // so tuesday sets 2, and a wrong word is still in place for the error to name.
        int weekday = 0;
        for (std::size_t i = 0; i < kDays.size() && !atEnd(); ++i) {
            if (tokens_[index_].text == QStringView(kDays[i]))
                weekday = int(i) + 1;
        }
        if (weekday == 0)
            fail(QStringLiteral("expected a day, monday to sunday, found %1").arg(found()));
        take();
        expectWord(u"at");
        const SourcePos valuePos = here();
        const auto [hour, minute] = time();
        auto statement = std::make_shared<RebalanceStatement>(pos, RebalanceKind::weekly);
        statement->hour = hour;
        statement->minute = minute;
        statement->weekday = weekday;
        statement->valuePos = valuePos;
        return statement;
    }
    fail(QStringLiteral("expected hourly, every <N>h, daily at HH:MM UTC or weekly on <day> at "
                        "HH:MM UTC, found %1")
             .arg(found()));
}

// Looks three tokens ahead and consumes nothing until the whole time is valid, so both of those
// failures point at the hour. Returns an hour of 0 to 23 and a minute of 0 to 59, and requires UTC
// behind them.
std::pair<int, int> LineParser::time() {
    // Two digits each side: ".5" is a two-character number but no minute.
    auto twoDigits = [](const StrategyToken* token) {
        return token && token->kind == Kind::number && token->text.size() == 2 &&
               token->text[0].isDigit() && token->text[1].isDigit();
    };
    const StrategyToken* hourToken = peek();
    const StrategyToken* colon = peek(1);
    const StrategyToken* minuteToken = peek(2);
    // The offsets demand that the three tokens touch: with the hour at offset 10, the colon must
    // be at 12 and the minute at 13. "09 : 30" is refused.
    if (!twoDigits(hourToken) || !colon || !colon->isOp(u":") || !twoDigits(minuteToken) ||
        hourToken->offset + 2 != colon->offset || colon->offset + 1 != minuteToken->offset) {
        fail(QStringLiteral("write the time as HH:MM, e.g. 00:00"));
    }
    const SourcePos start = here();
    const int hour = hourToken->text.toInt();
    const int minute = minuteToken->text.toInt();
    if (hour > 23 || minute > 59) {
        // Uses the minute's own text, since the number would lose its leading zero: 24:05 would
        // print as 24:5.
        failAt(start,
               QStringLiteral("%1:%2 is not a time of day").arg(hour).arg(minuteToken->text));
    }
    index_ += 3;
    if (!peekText(u"UTC"))
        fail(QStringLiteral("expected 'UTC' after the time, found %1").arg(found()));
    take();
    return {hour, minute};
}

// Shared by the universe statement and index(...). After "except", commas go on adding exclusions:
// "a, b except c, d" gives items a and b and exclusions c and d. Each part needs at least one
// entry, and duplicates are kept.
UniverseSelection LineParser::universeItems() {
    UniverseSelection selection;
    selection.items.push_back(universeItem());
    while (peekOp(u",")) {
        take();
        selection.items.push_back(universeItem());
    }
    if (peekWord(u"except")) {
        take();
        selection.except.push_back(universeItem());
        while (peekOp(u",")) {
            take();
            selection.except.push_back(universeItem());
        }
    }
    return selection;
}

// The word "all" is tested first, as it would otherwise be read as a category. "except" is refused
// as a category, so "universe except x" fails here for want of an item.
UniverseItem LineParser::universeItem() {
    const StrategyToken* token = peek();
    const SourcePos pos = here();
    if (token && token->isWord(u"all")) {
        take();
        return {pos, UniverseItemKind::all, QStringLiteral("all")};
    }
    if (token && token->kind == Kind::symbol) {
        take();
        return {pos, UniverseItemKind::symbol, token->text};
    }
    if (token && token->kind == Kind::word && token->text != u"except") {
        QString id = take().text;
        // The offset just past the id so far. For "layer-2" at offset 9 it is 14, so the hyphen
        // must be at 14 and the 2 at 15, and it then becomes 16. With spaces around the hyphen the
        // loop stops and leaves it to the caller.
        int end = token->offset + int(token->text.size());
        // "large-cap", "layer-2": a hyphen and a word or number that touch join the id.
        while (peekOp(u"-") && peek(1) &&
               (peek(1)->kind == Kind::word || peek(1)->kind == Kind::number) &&
               peek()->offset == end && peek(1)->offset == end + 1) {
            take();
            const StrategyToken& part = take();
            id += u'-' + part.text;
            end = part.offset + int(part.text.size());
        }
        return {pos, UniverseItemKind::category, id};
    }
    fail(QStringLiteral("expected all, a category or a symbol, found %1").arg(found()));
}

// The ternary binds loosest. Below it each level calls the next tighter one: or, and, not,
// equality, comparison, plus and minus, times and divide, unary minus, postfix, then value().
// Brackets, arguments and ternary branches come back here, so counting entries in nesting_ bounds
// the recursion.
ExprPtr LineParser::expression() {
    if (++nesting_ > kMaxExpressionNesting)
        fail(tooDeep());
    ExprPtr condition = orLevel();
    if (peekOp(u"?")) {
        const SourcePos pos = here();
        take();
        ExprPtr then = expression();
        expectOp(u":");
        // Both branches are full expressions, so a chain groups to the right: "a ? b : c ? d : e"
        // is "a ? b : (c ? d : e)". Each further link counts as one more nesting level.
        ExprPtr otherwise = expression();
        condition = checked(std::make_shared<TernaryExpr>(pos, condition, then, otherwise));
    }
    --nesting_;
    return condition;
}

ExprPtr LineParser::orLevel() {
    ExprPtr left = andLevel();
    while (peekWord(u"or")) {
        const SourcePos pos = here();
        take();
        // Wrapping left again on each pass groups to the left: "a or b or c" is "(a or b) or c".
        // Taking andLevel() as the operand makes "and" bind tighter. The node's position is that
        // of the operator.
        left = checked(std::make_shared<BinaryExpr>(pos, QStringLiteral("or"), left, andLevel()));
    }
    return left;
}

ExprPtr LineParser::andLevel() {
    ExprPtr left = notLevel();
    while (peekWord(u"and")) {
        const SourcePos pos = here();
        take();
        left = checked(std::make_shared<BinaryExpr>(pos, QStringLiteral("and"), left, notLevel()));
    }
    return left;
}

// Collects the run of nots in a loop, so a long run adds no recursion. They are then applied from
// last to first, which gives the outermost node the position of the first "not". The operand is an
// equality: "not a == b" is "not (a == b)".
ExprPtr LineParser::notLevel() {
    std::vector<SourcePos> nots;
    while (peekWord(u"not")) {
        nots.push_back(here());
        take();
    }
    ExprPtr operand = equalityLevel();
    for (auto it = nots.rbegin(); it != nots.rend(); ++it) {
        operand = checked(std::make_shared<UnaryExpr>(*it, QStringLiteral("not"), operand));
    }
    return operand;
}

// Looser than comparison, so "a < b == c < d" compares two conditions: "(a < b) == (c < d)".
ExprPtr LineParser::equalityLevel() {
    ExprPtr left = comparisonLevel();
    while (peekOp(u"==") || peekOp(u"!=")) {
        const SourcePos pos = here();
        const QString op = take().text;
        left = checked(std::make_shared<BinaryExpr>(pos, op, left, comparisonLevel()));
    }
    return left;
}

// A chain is accepted and grouped to the left: "a < b < c" is "(a < b) < c", which is not a range
// test.
ExprPtr LineParser::comparisonLevel() {
    ExprPtr left = additiveLevel();
    while (peekOp(u"<") || peekOp(u"<=") || peekOp(u">") || peekOp(u">=")) {
        const SourcePos pos = here();
        const QString op = take().text;
        left = checked(std::make_shared<BinaryExpr>(pos, op, left, additiveLevel()));
    }
    return left;
}

// Left grouping matters for the result: 10 - 4 - 3 is (10 - 4) - 3 = 3, while right grouping would
// give 9.
ExprPtr LineParser::additiveLevel() {
    ExprPtr left = multiplicativeLevel();
    while (peekOp(u"+") || peekOp(u"-")) {
        const SourcePos pos = here();
        const QString op = take().text;
        left = checked(std::make_shared<BinaryExpr>(pos, op, left, multiplicativeLevel()));
    }
    return left;
}

// The right operand starts at negationLevel(), so "a * -b" needs no parentheses.
ExprPtr LineParser::multiplicativeLevel() {
    ExprPtr left = negationLevel();
    while (peekOp(u"*") || peekOp(u"/")) {
        const SourcePos pos = here();
        const QString op = take().text;
        left = checked(std::make_shared<BinaryExpr>(pos, op, left, negationLevel()));
    }
    return left;
}

// Works like notLevel(), one node for each minus. Postfix binds tighter, so "-x[1]" is "-(x[1])".
ExprPtr LineParser::negationLevel() {
    std::vector<SourcePos> minuses;
    while (peekOp(u"-")) {
        minuses.push_back(here());
        take();
    }
    ExprPtr operand = postfixLevel();
    for (auto it = minuses.rbegin(); it != minuses.rend(); ++it) {
        operand = checked(std::make_shared<UnaryExpr>(*it, QStringLiteral("-"), operand));
    }
    return operand;
}

// Applies suffixes from left to right, each wrapping what came before: "ta.macd(a, 12, 26,
// 9).hist[1]" is a HistoryExpr around a FieldExpr around a CallExpr. Each node has the position of
// its own bracket, @ or dot.
ExprPtr LineParser::postfixLevel() {
    ExprPtr expr = value();
    for (;;) {
        const SourcePos pos = here();
        if (peekOp(u"[")) {
            take();
            ExprPtr index = expression();
            expectOp(u"]");
            expr = checked(std::make_shared<HistoryExpr>(pos, expr, index));
        } else if (peekOp(u"@")) {
            take();
            expr = checked(std::make_shared<AtExpr>(pos, expr, timeframe()));
        } else if (peekOp(u".")) {
            take();
            if (atEnd() || tokens_[index_].kind != Kind::word) {
                fail(QStringLiteral("expected a field after the dot, found %1").arg(found()));
            }
            expr = checked(std::make_shared<FieldExpr>(pos, expr, take().text));
        } else {
            return expr;
        }
    }
}

// A case that breaks out of the switch has consumed nothing, so the failure at the bottom names
// the token that was refused.
ExprPtr LineParser::value() {
    if (atEnd())
        fail(QStringLiteral("expected a value, found the end of the line"));
    const StrategyToken& token = tokens_[index_];
    const SourcePos pos = here();
    switch (token.kind) {
        case Kind::number: {
            take();
            return numberFrom(token, pos, false);
        }
        case Kind::symbol:
            take();
            return std::make_shared<SymbolExpr>(pos, token.text);
        case Kind::op:
            if (token.text == u"(") {
                take();
                ExprPtr inner = expression();
                expectOp(u")");
                return checked(std::make_shared<GroupExpr>(pos, inner));
            }
            break;
        case Kind::word: {
            if (contains(kNoValueWords, token.text))
                break;
            if (token.text == u"true" || token.text == u"false") {
                take();
                return std::make_shared<BoolExpr>(pos, token.text == u"true");
            }
            // "na" alone is a value of its own, while "na(x)" goes on to become a call.
            const bool callFollows = peek(1) && peek(1)->isOp(u"(");
            if (token.text == u"na" && !callFollows) {
                take();
                return std::make_shared<NaExpr>(pos);
            }
            if (token.text == u"index" && callFollows) {
                // Steps over the word and its bracket. The contents are universe items, not
                // expressions, so a hyphen inside an id is read by universeItem() and not as a
                // subtraction. "index(universe)" is stored as an unset optional.
                index_ += 2;
                if (peekWord(u"universe")) {
                    take();
                    expectOp(u")");
                    return std::make_shared<IndexExpr>(pos, std::nullopt);
                }
                UniverseSelection selection = universeItems();
                expectOp(u")");
                return std::make_shared<IndexExpr>(pos, std::move(selection));
            }
            QString name = take().text;
            if (contains(kNamePrefixes, name) && peekOp(u".") && peek(1) &&
                peek(1)->kind == Kind::word) {
                take();
                name += u'.' + take().text;
            }
            if (!peekOp(u"("))
                return std::make_shared<NameExpr>(pos, name);
            take();
            std::vector<ExprPtr> args;
            if (!peekOp(u")")) {
                args.push_back(expression());
                while (peekOp(u",")) {
                    take();
                    args.push_back(expression());
                }
            }
            expectOp(u")");
            return checked(std::make_shared<CallExpr>(pos, name, std::move(args)));
        }
        default:
            break;
    }
    fail(QStringLiteral("expected a value, found %1").arg(found()));
}

// The lines of a calc block that starts at `first`; returns the index of its last line.
std::size_t calcBlock(const QList<QStringView>& lines, std::size_t first, QStringList* out) {
    std::size_t last = first;
    for (std::size_t i = first + 1; i < std::size_t(lines.size()); ++i) {
        const QStringView line = lines[i];
        if (isBlank(line))
            continue;
        if (line.front() != u' ' && line.front() != u'\t')
            break;
        last = i;
    }
    // The first line starts at its keyword: kept indented, it would read as part of a block
    // written above it.
    out->append(trimRight(lines[first]).trimmed());
    for (std::size_t i = first + 1; i <= last; ++i)
        out->append(trimRight(lines[i]));
    return last;
}

}  // namespace

// Returns the statements that parsed together with the errors, at most one for each line. Both can
// be present, so callers have to look at the errors before using the statements.
StrategyProgram parseStrategy(QStringView text) {
    QList<QStringView> lines = text.split(u'\n');
    for (QStringView& line : lines) {
        // Without this, a blank line with a Windows ending would fail isBlank() on its carriage
        // return and end a calc block early.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    StrategyProgram program;
    // Comment lines seen since the last statement. Blank lines do not clear them, so a comment
    // attaches to the next statement however far down it stands.
    QStringList pending;
    for (std::size_t i = 0; i < std::size_t(lines.size()); ++i) {
        const int lineNumber = int(i) + 1;
        std::vector<StrategyToken> tokens = lexLine(lines[i], lineNumber);
        if (tokens.empty())
            continue;
        if (tokens.size() == 1 && tokens.front().kind == Kind::comment) {
            pending.append(tokens.front().text.mid(1));
            continue;
        }
        // Tested before the trailing comment is split off, because a calc block is stored as raw
        // text: a comment on its first line stays in that text.
        if (tokens.front().isWord(u"calc")) {
            QStringList blockLines;
            const std::size_t last = calcBlock(lines, i, &blockLines);
            auto calc = std::make_shared<CalcStatement>(
                SourcePos{lineNumber, tokens.front().column}, std::move(blockLines));
            calc->comments = std::exchange(pending, {});
            program.statements.push_back(std::move(calc));
            i = last;
            continue;
        }
        std::optional<QString> trailing;
        if (tokens.back().kind == Kind::comment) {
            trailing = tokens.back().text.mid(1);
            // A line with a comment alone was handled above, so at least one token is left for
            // parseStatement().
            tokens.pop_back();
        }
        try {
            LineParser parser(std::move(tokens), lineNumber);
            StatementPtr parsed = parser.parseStatement();
            // A parsed statement is handed out as const. The cast is valid because make_shared
            // created the object non-const, and nothing else holds it yet.
            auto statement = std::const_pointer_cast<Statement>(parsed);
            statement->comments = std::exchange(pending, {});
            statement->comment = trailing;
            program.statements.push_back(std::move(parsed));
        } catch (const ParseError& error) {
            program.errors.push_back(error.error);
            // Comments above a failed line are dropped with it; kept, they would attach to the
            // next statement that parses.
            pending.clear();
        }
    }
    program.comments = std::move(pending);
    return program;
}

// Strips zeros that do not change the value: 007.50 gives 7.5, .5 gives 0.5, and 0.0 gives 0. The
// whole part is never left empty, and numberValue() relies on it being exactly 0 for values below
// 1.
QString canonicalNumber(QStringView text) {
    const qsizetype dot = text.indexOf(u'.');
    QStringView whole = dot < 0 ? text : text.left(dot);
    QStringView fraction = dot < 0 ? QStringView() : text.mid(dot + 1);
    while (!whole.isEmpty() && whole.front() == u'0')
        whole = whole.mid(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    QString result = whole.isEmpty() ? QStringLiteral("0") : whole.toString();
    if (!fraction.isEmpty())
        result += u'.' + fraction.toString();
    return result;
}

// Reverses the numbering used in rebalance(): 1 gives monday. A number outside 1 to 7 gives an
// empty string instead of reading past kDays.
QString weekdayName(int weekday) {
    if (weekday < 1 || weekday > 7)
        return {};
    return QString::fromUtf16(kDays[std::size_t(weekday - 1)]);
}

}  // namespace pm::strategy_language
