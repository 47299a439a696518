// The change reader of the model server's responder on a strategy text and an ask: the input's
// bytes up to the first NUL are the ask, those after it the text (without a NUL, the text is the
// starter the first byte picks). Whatever the two, the reader stays inside the text's lines (a
// line it has lost throws), names no line by an empty text, and keeps every blank line and
// comment line of the text in its order: it changes statements only.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "model_server/model_catalog.h"
#include "model_server/responder.h"
#include "model_server/strategy_lines.h"
#include "support/fuzz_check.h"

namespace model_changes_fuzz {

struct Data {
    std::vector<pm::models::StrategyTemplate> templates =
        pm::models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR));
    QJsonArray contracts = [] {
        QFile file(
            QStringLiteral(PLOVERMINT_MODELS_DATA_DIR "/../../floor_server/data/contracts.json"));
        QJsonArray out;
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QJsonValue& c :
             QJsonDocument::fromJson(file.readAll()).object().value("contracts").toArray()) {
            const QJsonObject contract = c.toObject();
            out.append(QJsonObject{{"symbol", contract.value("symbol")},
                                   {"name", contract.value("name")},
                                   {"category", contract.value("category")}});
        }
        return out;
    }();
};

const Data& data() {
    static const Data d;
    return d;
}

// The blank and comment lines of a text, in order: what no change of statements touches.
QStringList keptAsWritten(const QString& text) {
    QStringList out;
    if (text.isEmpty()) {
        return out;  // no line at all, as when the ask removed a text's one line
    }
    for (const QString& line : text.split(u'\n')) {
        if (pm::models::statementOf(line).isEmpty()) {
            out.append(line);
        }
    }
    return out;
}

}  // namespace model_changes_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using model_changes_fuzz::data;
    using model_changes_fuzz::keptAsWritten;
    if (size < 1) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QString ask = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    const std::vector<pm::models::StrategyTemplate>& starters = data().templates;
    const QString text =
        nul < 0 ? starters[bytes[0] % starters.size()].text : QString::fromUtf8(input.mid(nul + 1));
    std::optional<pm::models::StrategyChange> change;
    try {
        change = pm::models::changeStrategy(text, ask, data().contracts);
    } catch (const std::exception& error) {
        const std::string what = std::string("the reader throws: ") + error.what();
        pm::test::fuzzCheckFailed(what.c_str());
    }
    if (!change) {
        return 0;
    }
    // A line is quoted between backticks; where neither the text nor the ask holds one, an
    // empty pair is a line read from nowhere.
    if (!text.contains(u'`') && !ask.contains(u'`')) {
        static const QRegularExpression emptyCode(QStringLiteral("(?<!`)``(?!`)"));
        for (const QString& said : change->unmapped + change->changes + change->unclear) {
            if (said.contains(emptyCode)) {
                const std::string what = "a line is named by an empty text: " + said.toStdString();
                pm::test::fuzzCheckFailed(what.c_str());
            }
        }
    }
    // A change that quotes a line to replace writes into statements only; what the words did
    // not write between backticks or quotes leaves every blank and comment line as it was.
    if (!ask.contains(u'"') && !ask.contains(u'`')) {
        QStringList before = keptAsWritten(text), after = keptAsWritten(change->text);
        if (text.isEmpty() || change->text.isEmpty()) {
            // An empty text is no line and one blank line alike: only the comments count.
            before.removeAll(QString());
            after.removeAll(QString());
        }
        pm::test::fuzzCheck(after == before, "a blank or comment line changed");
    }
    return 0;
}
