#include "model_server/change_code.h"

#include <QRegularExpression>

#include <optional>

#include "strategy_language/functions.h"
#include "strategy_language/tokens.h"

namespace pm::models {

namespace {

namespace sl = strategy_language;
using Tokens = std::vector<sl::StrategyToken>;

// The marks stand in a block of the private use area; a character of it in the words reads as a
// space (maskCode), so that no mark is the trader's.
constexpr char16_t kFirstMark = 0xE000;
constexpr int kMarks = 0x1000;

bool isOp(const Tokens& t, std::size_t i, QStringView op) {
    return i < t.size() && t[i].isOp(op);
}

bool isWord(const Tokens& t, std::size_t i) {
    return i < t.size() && t[i].kind == sl::StrategyTokenKind::word;
}

// A binary operator of an expression: arithmetic, a comparison, "and" or "or".
bool isBinary(const Tokens& t, std::size_t i) {
    static const QStringList ops{"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!="};
    return i < t.size() && ((t[i].kind == sl::StrategyTokenKind::op && ops.contains(t[i].text)) ||
                            t[i].isWord(u"and") || t[i].isWord(u"or"));
}

class ExpressionScan {
  public:
    ExpressionScan(const Tokens& tokens, const QStringList& names) : t_(tokens), names_(names) {}

    // The end (one past the last token) of the longest expression from `at`, with whether it
    // calls a function; none where no expression starts there.
    std::optional<std::size_t> expression(std::size_t at) {
        std::optional<std::size_t> end = operand(at);
        while (end && isBinary(t_, *end)) {
            const std::optional<std::size_t> more = operand(*end + 1);
            if (!more) {
                break;
            }
            end = more;
        }
        return end;
    }

    bool calls() const { return calls_; }

  private:
    // The matching ")" of the "(" at `open`; none where the line has none.
    std::optional<std::size_t> closing(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < t_.size(); ++i) {
            depth += t_[i].isOp(u"(") ? 1 : t_[i].isOp(u")") ? -1 : 0;
            if (depth == 0) {
                return i;
            }
        }
        return std::nullopt;
    }

    // A value: a number, a bar's field or a name of the strategy, a call (its arguments as
    // written), a group, a negation; then its history ("[1]"), timeframe ("@1d") or field.
    std::optional<std::size_t> operand(std::size_t at) {
        if (at >= t_.size()) {
            return std::nullopt;
        }
        std::optional<std::size_t> end;
        const sl::StrategyToken& token = t_[at];
        if (token.isOp(u"-") || token.isWord(u"not")) {
            return operand(at + 1);
        }
        if (token.kind == sl::StrategyTokenKind::number) {
            end = at + 1;
        } else if (token.isOp(u"(")) {
            const std::optional<std::size_t> inner = expression(at + 1);
            if (!inner || !isOp(t_, *inner, u")")) {
                return std::nullopt;
            }
            end = *inner + 1;
        } else if (isWord(t_, at)) {
            std::size_t i = at + 1;
            while (isOp(t_, i, u".") && isWord(t_, i + 1)) {
                i += 2;
            }
            if (isOp(t_, i, u"(")) {
                const std::optional<std::size_t> close = closing(i);
                if (!close) {
                    return std::nullopt;
                }
                calls_ = true;
                end = *close + 1;
            } else if (i > at + 1 || known(token.text)) {
                end = i;  // "position.size", "close", an input
            }
        }
        while (end) {
            if (isOp(t_, *end, u"[") && isOp(t_, *end + 2, u"]")) {
                *end += 3;
            } else if (isOp(t_, *end, u"@") && *end + 1 < t_.size() &&
                       t_[*end + 1].kind == sl::StrategyTokenKind::timeframe) {
                *end += 2;
            } else if (isOp(t_, *end, u".") && isWord(t_, *end + 1)) {
                *end += 2;
            } else {
                break;
            }
        }
        return end;
    }

    bool known(const QString& word) const {
        static const QStringList fields{"open",  "high", "low",    "close",    "volume",
                                        "hl2",   "hlc3", "ohlc4",  "na",       "true",
                                        "false", "hour", "minute", "dayofweek"};
        return fields.contains(word) || names_.contains(word);
    }

    const Tokens& t_;
    const QStringList& names_;
    bool calls_ = false;
};

// Where the bare expressions of one line of words stand: [start, end) in characters.
std::vector<std::pair<qsizetype, qsizetype>> bareExpressions(const QString& line,
                                                             const QStringList& names) {
    const Tokens tokens = sl::lexLine(line, 1);
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (std::size_t at = 0; at < tokens.size();) {
        ExpressionScan scan(tokens, names);
        const std::optional<std::size_t> end = scan.expression(at);
        if (!end || !scan.calls()) {
            ++at;
            continue;
        }
        const sl::StrategyToken& last = tokens[*end - 1];
        out.emplace_back(tokens[at].column - 1, last.column - 1 + last.text.size());
        at = *end;
    }
    return out;
}

}  // namespace

QChar codeMark(int index) {
    return QChar(static_cast<char16_t>(kFirstMark + index % kMarks));
}

std::vector<int> codesIn(const QString& words) {
    std::vector<int> out;
    for (const QChar c : words) {
        if (c.unicode() >= kFirstMark && c.unicode() < kFirstMark + kMarks) {
            out.push_back(c.unicode() - kFirstMark);
        }
    }
    return out;
}

QString canonicalCode(const QString& code) {
    const Tokens tokens = sl::lexLine(QString(code).replace(u'\n', u' '), 1);
    QString out;
    // "roc(close, 12)": the study the language names "ta.roc".
    const auto written = [&](std::size_t i) {
        const sl::StrategyToken& token = tokens[i];
        const bool study =
            token.kind == sl::StrategyTokenKind::word && i + 1 < tokens.size() &&
            tokens[i + 1].isOp(u"(") && (i == 0 || !tokens[i - 1].isOp(u".")) &&
            sl::strategyFunctions().find(QStringLiteral("ta.") + token.text) != nullptr &&
            sl::strategyFunctions().find(token.text) == nullptr;
        return study ? QStringLiteral("ta.") + token.text : token.text;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const sl::StrategyToken& token = tokens[i];
        if (i == 0) {
            out += written(i);
            continue;
        }
        const sl::StrategyToken& before = tokens[i - 1];
        // A "-" after nothing, an operator or an opening bracket is a sign: no space after it.
        const auto signAt = [&](std::size_t at) {
            return tokens[at].isOp(u"-") &&
                   (at == 0 || (tokens[at - 1].kind == sl::StrategyTokenKind::op &&
                                !tokens[at - 1].isOp(u")") && !tokens[at - 1].isOp(u"]")));
        };
        const bool call = token.isOp(u"(") && before.kind == sl::StrategyTokenKind::word &&
                          !before.isWord(u"and") && !before.isWord(u"or") && !before.isWord(u"not");
        const bool tight = token.isOp(u")") || token.isOp(u",") || token.isOp(u".") ||
                           token.isOp(u"[") || token.isOp(u"]") || token.isOp(u"@") ||
                           before.isOp(u"(") || before.isOp(u".") || before.isOp(u"[") ||
                           before.isOp(u"@") || call || signAt(i - 1);
        if (!tight) {
            out += u' ';
        }
        out += written(i);
    }
    return out;
}

CodeSpans maskCode(const QString& asked, const QStringList& names) {
    CodeSpans out;
    // A mark the words hold already is no piece of code: it reads as a space.
    QString request = asked;
    for (QChar& c : request) {
        if (c.unicode() >= kFirstMark && c.unicode() < kFirstMark + kMarks) {
            c = u' ';
        }
    }
    static const QRegularExpression ticked(QStringLiteral("`([^`\\n]*)`"));
    QString text;
    qsizetype from = 0;
    for (auto it = ticked.globalMatch(request); it.hasNext();) {
        const auto match = it.next();
        text += request.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString code = canonicalCode(match.captured(1).trimmed());
        if (code.isEmpty()) {
            text += u' ';  // backticks around nothing write no code
            continue;
        }
        text += codeMark(static_cast<int>(out.codes.size()));
        out.codes.append(code);
    }
    text += request.mid(from);
    // Bare expressions, line by line.
    for (const QString& line : text.split(u'\n')) {
        qsizetype at = 0;
        QString masked;
        for (const auto& [start, end] : bareExpressions(line, names)) {
            masked += line.mid(at, start - at);
            masked += codeMark(static_cast<int>(out.codes.size()));
            out.codes.append(canonicalCode(line.mid(start, end - start)));
            at = end;
        }
        masked += line.mid(at);
        out.words += masked + u'\n';
    }
    out.words.chop(1);
    return out;
}

}  // namespace pm::models
