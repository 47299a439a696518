// The forms the change reader reads, as the model server's README lists them: every row of its
// tables is an ask over one of the floor's or the assistant's starters, run against the
// responder as the program drives it, and judged by the whole diff the reply proposes and what
// it says. The README is the grammar a reader sees; this test keeps it the grammar the reader
// has.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <map>

#include "model_server/change_source.h"
#include "model_server/strategy_lines.h"
#include "responder_fixture.h"

namespace pm::test {
namespace change_forms_test {

using namespace responder_fixture;

// The starters by name: the floor's (its data) and the assistant's (the model server's).
std::map<QString, QString> starters() {
    std::map<QString, QString> out;
    for (const models::StrategyTemplate& starter :
         models::loadTemplates(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR))) {
        out.emplace(*models::nameOf(starter.text), starter.text);
    }
    QFile file(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR
                              "/../../floor_server/data/strategy_templates.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QJsonValue& each :
         QJsonDocument::fromJson(file.readAll()).object().value("templates").toArray()) {
        out.emplace(each.toObject().value("name").toString(),
                    each.toObject().value("text").toString());
    }
    return out;
}

struct Row {
    QString form;  // what the README's table says of the reply: "The change", "The answer", …
    QString over, ask, expected;
    int line = 0;
};

// The rows of the README's tables of asks: those whose head is "| Over | The trader writes |".
std::vector<Row> readmeRows() {
    QFile file(QStringLiteral(PLOVERMINT_MODELS_DATA_DIR "/../README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    static const QRegularExpression head(
        QStringLiteral("^\\s*\\| Over \\| The trader writes \\| (.+?) \\|\\s*$"));
    static const QRegularExpression row(
        QStringLiteral("^\\s*\\| ([^|]+?) \\| \"(.*)\" \\| (.+?) \\|\\s*$"));
    std::vector<Row> out;
    QString form;
    int number = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++number;
        if (const auto match = head.match(line); match.hasMatch()) {
            form = match.captured(1);
        } else if (const auto match = row.match(line); match.hasMatch() && !form.isEmpty()) {
            out.push_back({form, match.captured(1), match.captured(2), match.captured(3), number});
        } else if (!line.trimmed().startsWith(u'|')) {
            form.clear();
        }
    }
    return out;
}

TEST(ChangeForms, EveryAskOfTheReadmesTablesReadsAsItSays) {
    const std::map<QString, QString> texts = starters();
    const std::vector<Row> rows = readmeRows();
    ASSERT_GE(rows.size(), 80u) << "the README's tables of asks";
    std::map<QString, int> forms;
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("README.md:%1: %2").arg(row.line).arg(row.ask).toStdString());
        ++forms[row.form];
        ASSERT_TRUE(texts.contains(row.over)) << row.over.toStdString();
        const QString& text = texts.at(row.over);
        const Conversation talk =
            converse(row.ask, floorWith({1.0}), kAllTools, {}, systemWithEditor(text));
        const QString block = blockOf(talk.reply);
        if (row.form == u"The change") {
            EXPECT_TRUE(talk.reply.startsWith(
                QStringLiteral("Changed in your %1 in the editor: %2. Every other line is as it "
                               "was. ")
                    .arg(row.over, row.expected)))
                << talk.reply.toStdString();
            // The block holds that change alone: the reply lists its whole diff.
            EXPECT_EQ(models::describeChanges(text.trimmed().split(u'\n'), block.split(u'\n'))
                          .join(QStringLiteral("; ")),
                      row.expected);
            continue;
        }
        EXPECT_TRUE(block.isEmpty()) << talk.reply.toStdString();
        EXPECT_FALSE(namesOf(talk).contains("check_strategy")) << "nothing checked";
        if (row.form == u"The answer") {
            EXPECT_TRUE(talk.reply.startsWith(
                QStringLiteral("Your %1 in the editor has %2.").arg(row.over, row.expected)))
                << talk.reply.toStdString();
        } else {
            EXPECT_EQ(row.form, QStringLiteral("The reply says"));
            EXPECT_TRUE(talk.reply.contains(row.expected)) << talk.reply.toStdString();
        }
    }
    EXPECT_EQ(forms.size(), 3u) << "changes, answers and refusals";
}

}  // namespace change_forms_test
}  // namespace pm::test
