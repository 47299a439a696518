// The layout probe on texts set over lines: a word its lines part, in a language whose lines Qt
// breaks between any two characters.
#include <gtest/gtest.h>

#include <QLabel>

#include <vector>

#include "app/i18n/line_breaks.h"
#include "layout_probe_fixture.h"
#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using Kind = LayoutProbe::Kind;
using probe_fixture::all;
using probe_fixture::kindsOf;
using probe_fixture::Window;

// A label of Japanese as wide as all but its last character: Qt breaks its last word (証拠 / 金)
// where the language does not, unless the text keeps its words whole; an English label broken at
// its spaces parts no word.
TEST(LayoutProbe, FindsAWordItsLinesPart) {
    const QString japanese = QStringLiteral("利用可能な証拠金");
    const auto wrapped = [](Window& window, const char* name, const QString& text, int width) {
        QLabel* label = window.label(QString::fromLatin1(name), text, {10, 10, width, 120});
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    const LayoutProbe::Options options{.lineBreaks = [](const QString& text) {
        return app::i18n::lineBreaks(text, app::i18n::AppLocale::ja);
    }};
    {
        Window window;
        const int width = QFontMetrics(window.font()).horizontalAdvance(japanese.chopped(1)) + 2;
        wrapped(window, "broken", japanese, width);
        const auto found = window.probe(options);
        ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::split}) << all(found);
        EXPECT_EQ(found[0].where, QStringLiteral("window/broken"));
        EXPECT_EQ(found[0].text, japanese);
        EXPECT_TRUE(found[0].other.contains(QStringLiteral("証拠 / 金")))
            << found[0].other.toStdString();
        EXPECT_TRUE(LayoutProbe().in(window).empty())
            << "lines read only with the language's breaks";
    }
    {
        Window window;
        const int width = QFontMetrics(window.font()).horizontalAdvance(japanese.chopped(1)) + 2;
        wrapped(window, "whole", app::i18n::wordsKeptWhole(japanese, app::i18n::AppLocale::ja),
                width);
        const QString english = QStringLiteral("Available margin for new orders");
        wrapped(window, "english", english,
                QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Available margin")))
            ->move(200, 10);
        const auto found = window.probe(options);
        EXPECT_TRUE(found.empty()) << all(found);
    }
}

}  // namespace
}  // namespace pm::test
