// A label that wraps sets its lines by its language's rule: every line ends where the rule lets
// one end, whatever width it gets (down to its narrowest, the widest piece between two breaks),
// its text stays as written, and a right-to-left text stands mirrored.

#include "app/terminal/ui/wrapped_label.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/wrapped_text.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace wrapped_label_test {

using i18n::AppLocale;

class WrappedLabelTest : public ::testing::Test {
  protected:
    ~WrappedLabelTest() override { speak(AppLocale::en); }

    static void speak(AppLocale locale) {
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale),
                          std::chrono::seconds(30));
    }

    static std::unique_ptr<WrappedLabel> label(const QString& text) {
        auto made = std::make_unique<WrappedLabel>(text);
        made->setWordWrap(true);
        made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont font = made->font();
        font.setPixelSize(14);
        made->setFont(font);
        return made;
    }
};

bool contains(const std::vector<qsizetype>& places, qsizetype at) {
    return std::binary_search(places.begin(), places.end(), at);
}

// The texts whose words the issue found parted, in their languages, as the program makes them.
struct Row {
    AppLocale locale;
    std::function<QString()> text;
};

QString consent() {
    const auto& texts = i18n::t();
    return texts.signIn.agreeBefore() + texts.legal.terms() + texts.signIn.agreeBetween() +
           texts.legal.privacy() + texts.signIn.agreeAfter({.age = QStringLiteral("13")});
}

QString accountLine() {
    const auto& texts = i18n::t();
    return texts.settings.account.floorNameNotHandle(
        {.handle = QStringLiteral("sim-coin"), .signedInWith = texts.shell.signedInWithGitHub()});
}

TEST_F(WrappedLabelTest, LinesEndOnlyWhereTheRuleLetsThem) {
    const Row rows[] = {
        {AppLocale::ja, consent},
        {AppLocale::zhHans, consent},
        {AppLocale::ko, consent},
        // Clusters of several characters: Devanagari's conjuncts, Arabic's joined letters.
        {AppLocale::hi, consent},
        {AppLocale::ar, consent},
        {AppLocale::ja, [] { return i18n::t().strategyTrading.managedTip(); }},
        {AppLocale::ja, [] { return i18n::t().strategyTrading.paused(); }},
        {AppLocale::ar, accountLine},
        {AppLocale::en, accountLine},
        {AppLocale::de, accountLine},
        {AppLocale::en,
         [] { return QStringLiteral("Loss at the stop ≈ 12.00 ZLD (incl. 0.80 ZLD fees)"); }},
    };
    for (const Row& row : rows) {
        speak(row.locale);
        const QString text = row.text();
        SCOPED_TRACE(i18n::languageTag(row.locale).toStdString() + ": " + text.toStdString());
        const auto shown = label(text);
        ASSERT_TRUE(shown->setsItsLines());
        const auto breaks = i18n::lineBreaksOf(text, row.locale);
        const QFontMetricsF metrics(shown->font());
        const int narrowest = shown->minimumSizeHint().width();
        int mostLines = 0;
        for (int width = narrowest; width <= narrowest + 400; width += 5) {
            shown->resize(width, shown->heightForWidth(width));
            const QStringList lines = shown->shownLines();
            mostLines = std::max(mostLines, static_cast<int>(lines.size()));
            EXPECT_EQ(lines.join(QString()), text) << "at " << width;
            qsizetype start = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const qsizetype end = start + lines[i].size();
                // Each line fits, its trailing spaces left out.
                EXPECT_LE(metrics.horizontalAdvance(lines[i].trimmed()), width + 1.0)
                    << "at " << width << ": \"" << lines[i].toStdString() << "\"";
                if (i + 1 < lines.size()) {
                    const bool between = contains(breaks->between, end);
                    EXPECT_TRUE(between || contains(breaks->inside, end))
                        << "at " << width << " \"" << lines[i].toStdString() << "\" / \""
                        << lines[i + 1].toStdString() << "\"";
                    // Inside a word only where no place between words was left on the line.
                    const bool roomBetween =
                        std::any_of(breaks->between.begin(), breaks->between.end(),
                                    [&](qsizetype at) { return at > start && at < end; });
                    EXPECT_TRUE(between || !roomBetween)
                        << "at " << width << " \"" << lines[i].toStdString() << "\"";
                }
                start = end;
            }
        }
        EXPECT_GE(mostLines, 3) << "the narrower widths take several lines";
        EXPECT_EQ(shown->text(), text) << "the text stays as written";
        EXPECT_FALSE(text.contains(QChar(0x2060)));
    }
}

// A name stays whole: at every width that holds it, where "sim-coin." would part at its hyphen,
// the name goes whole onto the next line; in Arabic, mirrored, the sentence starts at the label's
// right.
TEST_F(WrappedLabelTest, ANameGoesWholeOntoTheNextLine) {
    for (const AppLocale locale : {AppLocale::en, AppLocale::ar}) {
        speak(locale);
        const QString text = accountLine();
        SCOPED_TRACE(text.toStdString());
        const auto shown = label(text);
        const qsizetype name = text.indexOf(u"sim-coin");
        ASSERT_GE(name, 0);
        bool moved = false;
        // From the width the name takes with its full stop: narrower, it is wider than a line.
        const int named = static_cast<int>(
            std::ceil(QFontMetricsF(shown->font()).horizontalAdvance(QStringLiteral("sim-coin."))));
        for (int width = named + 1; width <= 600; width += 3) {
            shown->resize(width, shown->heightForWidth(width));
            qsizetype start = 0;
            for (const QString& line : shown->shownLines()) {
                const qsizetype end = start + line.size();
                EXPECT_FALSE(end > name && end < name + 8)
                    << "at " << width << ": " << line.toStdString();
                // The line starts at the name, or at the isolate that opens it.
                moved = moved || start == name || (start == name - 1 && !text[start].isLetter());
                start = end;
            }
        }
        EXPECT_TRUE(moved) << "some width starts a line with the name";
        if (locale == AppLocale::ar) {
            shown->resize(600, shown->heightForWidth(600));
            EXPECT_GT(shown->pointOf(0).x(), 300) << "the first letter at the right";
        }
    }
}

// The painters' wrapped texts take the size a label of the same text takes.
TEST_F(WrappedLabelTest, PaintersWrapAsLabelsDo) {
    speak(AppLocale::ja);
    const QString text = consent();
    const auto shown = label(text);
    for (const int width : {120, 200, 320}) {
        shown->resize(width, shown->heightForWidth(width));
        const QSizeF painted = wrappedTextSize(shown->font(), width, text);
        EXPECT_EQ(static_cast<int>(std::ceil(painted.height())), shown->heightForWidth(width))
            << "at " << width;
    }
}

}  // namespace wrapped_label_test
}  // namespace pm::app::terminal
