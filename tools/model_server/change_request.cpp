// How the responder reads a change request: the strategy the trader has now, whether the message
// asks to change it, and the strategy with the change made.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include "model_server/responder.h"

namespace pm::models {

namespace {

QString messageText(const QJsonObject& message) {
    return messageContentText(message.value("content"));
}

// The last ```strategy block of a text, or none.
std::optional<QString> lastBlock(const QString& text) {
    static const QRegularExpression fence(QStringLiteral("```strategy\\n([\\s\\S]*?)\\n```"));
    std::optional<QString> last;
    for (auto it = fence.globalMatch(text); it.hasNext();) {
        last = it.next().captured(1);
    }
    return last;
}

// The editor's text as the app's system message quotes it; none when it is empty or not there.
std::optional<QString> editorText(const QString& system) {
    const qsizetype at = system.indexOf(QStringLiteral("The strategy text in the editor now"));
    if (at < 0) {
        return std::nullopt;
    }
    static const QRegularExpression fence(
        QStringLiteral("^[^\\n]*\\n```strategy\\n([\\s\\S]*?)\\n```"));
    const auto match = fence.match(system.mid(at));
    return match.hasMatch() && !match.captured(1).trimmed().isEmpty()
               ? std::optional(match.captured(1))
               : std::nullopt;
}

// A phrase that names the strategy: call it "X", name it "X", rename it to "X", named "X".
std::optional<QString> namedAs(const QString& userText) {
    static const QRegularExpression naming(
        QStringLiteral("\\b(?:call(?:ed)?|name[d]?|rename)\\b[^\"\\n]{0,12}\"([^\"\\n]{1,40})\""),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = naming.match(userText);
    return match.hasMatch() ? std::optional(match.captured(1).trimmed()) : std::nullopt;
}

// The words of a phrase that are not numbers, lower-cased.
QStringList wordsOf(const QString& phrase) {
    static const QRegularExpression word(QStringLiteral("[a-z%/]+"));
    QStringList words;
    for (auto it = word.globalMatch(phrase.toLower()); it.hasNext();) {
        words.append(it.next().captured(0));
    }
    return words;
}

// The request without the state it changes from, which would read as a wish of its own: "from
// daily to hourly" asks for hourly, "hold 3 to hold 2" and "pick top 3 to pick top 2" for 2;
// "the cap to 5000" says what changes, and stays.
QString withoutOldState(const QString& asked) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b.*?\\bto\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const auto match = from.match(asked); match.hasMatch()) {
        return asked.left(match.capturedStart()) + asked.mid(match.capturedEnd());
    }
    static const QRegularExpression verbTo(
        QStringLiteral("\\b(?:change|make it|set|switch|replace|edit|tweak|modify|adjust)\\b"
                       "\\s+(.+?)\\s+\\bto\\b\\s+(.+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = verbTo.match(asked);
    if (!match.hasMatch()) {
        return asked;
    }
    const QStringList old = wordsOf(match.captured(1));
    const QStringList wanted = wordsOf(match.captured(2));
    const bool parallel =
        std::all_of(old.begin(), old.end(), [&](const QString& w) { return wanted.contains(w); });
    return parallel ? asked.left(match.capturedStart(1)) + match.captured(2) : asked;
}

}  // namespace

std::optional<QString> currentStrategy(const QJsonArray& messages) {
    qsizetype lastUser = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].toObject().value("role").toString() == u"user") {
            lastUser = i;
        }
    }
    std::optional<QString> editor, proposal;
    for (qsizetype i = 0; i < lastUser; ++i) {
        const QJsonObject message = messages[i].toObject();
        const QString role = message.value("role").toString();
        if (role == u"system") {
            editor = editorText(messageText(message));
        } else if (role == u"assistant") {
            if (const auto block = lastBlock(messageText(message))) {
                proposal = block;
            }
        }
    }
    // A proposal the trader saved or discarded since is no longer what the talk is about: the
    // editor holds what the trader kept.
    const QString asked = lastUser < 0 ? QString() : messageText(messages[lastUser].toObject());
    const bool settled = asked.contains(QStringLiteral("[The trader saved your proposal")) ||
                         asked.contains(QStringLiteral("[The trader discarded your proposal."));
    if (proposal && !settled) {
        return proposal;
    }
    return editor ? editor : proposal;
}

bool asksForChange(const QString& userText) {
    static const QRegularExpression change(
        QStringLiteral("\\b(change|make it|set|switch|replace|instead|edit|tweak|modify|adjust|"
                       "raise|lower|increase|decrease|reduce|rename|call it)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // "Set up a basket bot", "switch to a new strategy": a new one, not a change.
    static const QRegularExpression another(
        QStringLiteral("\\b(a|an|new|another)\\s+(?:[\\w-]+\\s+){0,3}(bot|strategy)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return change.match(userText).hasMatch() && !another.match(userText).hasMatch();
}

QString changeStrategy(const QString& text, const QString& userText, const QJsonArray& contracts) {
    QString changed = text.trimmed() + u'\n';
    QString asked = userText;
    // "old" to "new": written in place where the old text stands; otherwise the new one is what
    // the trader asks for.
    static const QRegularExpression pair(
        QStringLiteral("\"([^\"\\n]+)\"\\s*(?:to|into|with|->|\u2192)\\s*\"([^\"\\n]+)\""),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = pair.globalMatch(userText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (changed.contains(match.captured(1))) {
            changed.replace(match.captured(1), match.captured(2));
            asked.replace(match.captured(0), QString());
        } else {
            asked.replace(match.captured(0), match.captured(2));
        }
    }
    asked = withoutOldState(asked);
    // What else is quoted is a name, where the trader says so (below), never a wish.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"\\n]*\""));
    asked.remove(quoted);
    changed = adaptTemplate(changed, asked, contracts);
    if (const std::optional<QString> name = namedAs(userText)) {
        static const QRegularExpression strategyLine(QStringLiteral("^strategy \"[^\"\\n]*\""),
                                                     QRegularExpression::MultilineOption);
        changed.replace(strategyLine, QStringLiteral("strategy \"%1\"").arg(*name));
    }
    return changed;
}

}  // namespace pm::models
