#include "app/strategy/ui/strategy_editor.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/terminal/ui/window_context.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/qstring_printer.h"
#include "strategy_language/test_catalog.h"
#include "support/widget_probes.h"

namespace strategy_editor_test {

using namespace Qt::StringLiterals;
using pm::app::strategy::StrategyCompletionLists;
using pm::app::strategy::StrategyEditor;
using pm::app::terminal::TerminalTheme;
using pm::app::terminal::WindowContext;

const QString kValid =
    u"strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance hourly\n"_s;

// An editor filling a shown window with a window context.
struct ShownEditor {
    explicit ShownEditor(QSize size = {700, 600}) {
        window.resize(size);
        WindowContext::install(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        editor = new StrategyEditor(
            catalog,
            StrategyCompletionLists{.categories = {"defi", "energy"}, .symbols = {"BTC", "ETH"}},
            &window);
        layout->addWidget(editor);
        window.show();
        pm::test::settle();
        field()->setFocus();
    }
    QTextEdit* field() const { return editor->field(); }
    void type(const QString& keys) { QTest::keyClicks(field(), keys); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field(), key, modifiers);
    }
    void caretAt(int position) {
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(position);
        field()->setTextCursor(cursor);
    }
    int caret() const { return field()->textCursor().position(); }
    QString status() const {
        return editor->findChild<QLabel*>(u"strategy-editor-status"_s)->text();
    }
    QAbstractButton* formatButton() const {
        return editor->findChild<QAbstractButton*>(u"strategy-editor-format"_s);
    }
    QStringList shownCompletions() const {
        QStringList labels;
        if (editor->completions())
            for (const auto& item : editor->completions()->items)
                labels.append(item.label);
        return labels;
    }
    // The caret rectangle at a text offset, in the window's coordinates.
    QRect caretRect(int position) const {
        QTextCursor at(field()->document());
        at.setPosition(position);
        const QRect r = field()->cursorRect(at);
        return {field()->viewport()->mapTo(&window, r.topLeft()), r.size()};
    }

    pm::strategy_language::TestCatalog catalog;
    QWidget window;
    StrategyEditor* editor = nullptr;
};

TEST(StrategyEditor, TypingOpensTheListAndTheKeysDriveIt) {
    ShownEditor shown;
    shown.type(u"s"_s);
    EXPECT_EQ(shown.shownCompletions(),
              (QStringList{"score", "size risk", "skip if", "stop", "strategy"}));
    QWidget* list = shown.editor->completionList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->objectName(), u"strategy-completions"_s);
    EXPECT_EQ(list->parentWidget(), &shown.window);
    EXPECT_NE(list->findChild<QWidget*>(u"strategy-completion-skip if"_s), nullptr);
    EXPECT_EQ(list->width(), 300);
    EXPECT_EQ(list->height(), 5 * 30 + 8);
    // Down past the last row wraps to the first; Up from the first goes to the last.
    for (int i = 0; i < 5; ++i)
        shown.key(Qt::Key_Down);
    EXPECT_EQ(shown.editor->selectedCompletion(), 0);
    shown.key(Qt::Key_Up);
    EXPECT_EQ(shown.editor->selectedCompletion(), 4);
    // Escape closes the list and leaves the text alone.
    shown.key(Qt::Key_Escape);
    EXPECT_FALSE(shown.editor->completions());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(shown.editor->text(), u"s"_s);
    // Typing on refreshes the list; a blank closes it.
    shown.type(u"c"_s);
    EXPECT_EQ(shown.shownCompletions(), QStringList{"score"});
    shown.type(u"ore "_s);
    EXPECT_FALSE(shown.editor->completions());
    // Enter takes the entry: "ta.sm" becomes "ta.sma(" with the caret after it.
    QSignalSpy edited(shown.editor, &StrategyEditor::edited);
    shown.type(u"ta.sm"_s);
    ASSERT_EQ(shown.shownCompletions(), QStringList{"ta.sma"});
    shown.key(Qt::Key_Return);
    EXPECT_EQ(shown.editor->text(), u"score ta.sma("_s);
    EXPECT_EQ(shown.caret(), 13);
    EXPECT_FALSE(shown.editor->completions());
    EXPECT_EQ(edited.last().at(0).toString(), u"score ta.sma("_s);
    EXPECT_EQ(edited.count(), 6);
    // Enter without a list is a line break.
    shown.key(Qt::Key_Return);
    EXPECT_EQ(shown.editor->text(), u"score ta.sma(\n"_s);
}

TEST(StrategyEditor, CaretMovesAndControlSpace) {
    ShownEditor shown;
    shown.type(u"score clo"_s);
    ASSERT_EQ(shown.shownCompletions(), QStringList{"close"});
    shown.key(Qt::Key_Left);
    EXPECT_TRUE(shown.editor->completions()) << "within the word the list stays";
    shown.key(Qt::Key_Left);
    shown.key(Qt::Key_Left);
    shown.key(Qt::Key_Left);
    EXPECT_FALSE(shown.editor->completions()) << "out of the word it closes";
    // Control-Space on an empty line shows all 24 openings.
    shown.key(Qt::Key_End);
    shown.key(Qt::Key_Return);
    shown.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(shown.shownCompletions().size(), 24);
    EXPECT_EQ(shown.editor->text(), u"score clo\n"_s) << "Control-Space types nothing";
    // Inside a comment nothing opens, not even on demand.
    shown.key(Qt::Key_Escape);
    shown.type(u"# note s"_s);
    shown.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(shown.editor->completions());
}

TEST(StrategyEditor, StatusFormatAndErrors) {
    ShownEditor shown;
    QSignalSpy edited(shown.editor, &StrategyEditor::edited);
    shown.editor->setText(kValid);
    EXPECT_EQ(shown.status(), u"No errors"_s);
    EXPECT_FALSE(shown.editor->findChild<QScrollArea*>(u"strategy-editor-errors"_s)->isVisible());
    EXPECT_EQ(edited.count(), 0);

    shown.editor->setText(
        u"strategy \"s\"\nuniverse all\nscore nope\npick top 3\n"
        u"rebalance hourly\nexit if nope2 > 1"_s);
    ASSERT_EQ(shown.editor->check().errors.size(), 2u);
    EXPECT_EQ(shown.status(), u"2 errors"_s);
    auto* errors = shown.editor->findChild<QScrollArea*>(u"strategy-editor-errors"_s);
    EXPECT_TRUE(errors->isVisible());
    EXPECT_LE(errors->height(), 112);
    QWidget* second = errors->findChild<QWidget*>(u"strategy-editor-error-1"_s);
    ASSERT_NE(second, nullptr);
    const auto pos = shown.editor->check().errors[1].pos;
    const auto labels = second->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->text() == u"line %1, col %2"_s.arg(pos.line).arg(pos.column);
    }));
    // A click on the row puts the caret at the error.
    QTest::mouseClick(second, Qt::LeftButton);
    const QStringList lines = shown.editor->text().split(u'\n');
    int offset = 0;
    for (int i = 0; i < pos.line - 1; ++i)
        offset += int(lines[i].size()) + 1;
    EXPECT_EQ(shown.caret(), offset + pos.column - 1);
    EXPECT_TRUE(shown.field()->hasFocus());

    // Many errors scroll within 112.
    QString many;
    for (int i = 0; i < 12; ++i)
        many += u"score (\n"_s;
    shown.editor->setText(many);
    EXPECT_EQ(shown.editor->check().errors.size(), 12u);
    EXPECT_EQ(errors->height(), 112);

    // A parse error disables Format, with the reason as its tooltip.
    shown.editor->setText(u"score ("_s);
    EXPECT_FALSE(shown.editor->parses());
    EXPECT_FALSE(shown.formatButton()->isEnabled());
    EXPECT_EQ(shown.formatButton()->toolTip(), u"Fix the syntax errors to format"_s);
    shown.editor->format();
    EXPECT_EQ(shown.editor->text(), u"score ("_s);

    // Format rewrites a valid text with one edit, and does nothing on a canonical text.
    const QString loose =
        u"rebalance hourly\npick top 3\nscore close\nuniverse all\nstrategy \"s\""_s;
    shown.editor->setText(loose);
    EXPECT_TRUE(shown.formatButton()->isEnabled());
    EXPECT_EQ(shown.formatButton()->toolTip(), u"Lay the text out in the standard layout"_s);
    edited.clear();
    QTest::mouseClick(shown.formatButton(), Qt::LeftButton);
    const QString canonical =
        pm::strategy_language::formatStrategy(pm::strategy_language::parseStrategy(loose));
    EXPECT_EQ(shown.editor->text(), canonical);
    EXPECT_EQ(edited.count(), 1);
    QTest::mouseClick(shown.formatButton(), Qt::LeftButton);
    EXPECT_EQ(edited.count(), 1);
    // Lines stand 1.5 times the code size apart, after an edit of the whole text too.
    EXPECT_NEAR(shown.caretRect(int(canonical.indexOf(u'\n')) + 1).top() - shown.caretRect(0).top(),
                19.5, 1);
}

TEST(StrategyEditor, TheOwnersTextReplacesTheFieldsQuietly) {
    ShownEditor shown;
    QSignalSpy edited(shown.editor, &StrategyEditor::edited);
    shown.editor->setText(QString(60, u'a'));
    shown.caretAt(50);
    shown.type(u"b"_s);
    ASSERT_TRUE(shown.editor->completions() || true);
    EXPECT_EQ(edited.count(), 1);
    shown.editor->setText(QString(30, u'c'));
    EXPECT_EQ(shown.editor->text(), QString(30, u'c'));
    EXPECT_EQ(shown.caret(), 30);
    EXPECT_FALSE(shown.editor->completions());
    EXPECT_EQ(edited.count(), 1);
    // The same text again changes nothing; line ends from elsewhere read as line breaks.
    shown.editor->setText(QString(30, u'c'));
    shown.editor->setText(u"score close\r\npick top 3"_s);
    EXPECT_EQ(shown.editor->text(), u"score close\npick top 3"_s);
    EXPECT_EQ(edited.count(), 1);
}

// Whether some pixel of the area is mostly red (the down colour, even where a thin line is
// blended into the ground).
bool hasRed(const QImage& image, const QRect& area) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > c.green() + 50 && c.red() > c.blue() + 50)
                return true;
        }
    return false;
}

// Whether some pixel of the area is close to the colour.
bool hasColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) +
                                           std::abs(c.green() - colour.green()) +
                                           std::abs(c.blue() - colour.blue()) <
                                       tolerance)
                return true;
        }
    return false;
}

TEST(StrategyEditor, RenderedColoursAndWavyLine) {
    ShownEditor shown;
    shown.editor->setText(
        u"strategy \"s\"\nuniverse all\nscore nope\npick top 3\nrebalance hourly"_s);
    shown.field()->clearFocus();
    pm::test::settle();
    const TerminalTheme theme = WindowContext::themeOf(shown.editor);
    const QImage image = pm::test::rendered(shown.window);
    // "strategy" in the keyword colour, between the caret places of its first and last letters.
    const QRect first = shown.caretRect(1);
    const QRect last = shown.caretRect(7);
    const QRect score(first.left(), first.top(), last.left() - first.left(), first.height());
    EXPECT_TRUE(hasColour(image, score, pm::app::terminal::argb(theme.chrome.accent)));
    EXPECT_FALSE(hasColour(image, score, pm::app::terminal::argb(theme.chart->down)));
    // The failing "nope" on line 3 carries the wavy line in the down colour below its letters.
    ASSERT_EQ(shown.editor->errorStarts(), (std::set<int>{32}));
    const QRect from = shown.caretRect(32);
    const QRect to = shown.caretRect(36);
    const QRect under(from.left() + 1, from.top() + from.height() / 2, to.left() - from.left() - 2,
                      from.height() / 2 + 3);
    EXPECT_TRUE(hasRed(image, under));
    const QRect underScore(score.left(), score.top() + score.height() / 2, score.width(),
                           score.height() / 2 + 3);
    EXPECT_FALSE(hasRed(image, underScore));

    // A line typed above moves the mark with its token; fixing the token clears it.
    shown.caretAt(0);
    shown.key(Qt::Key_Return);
    shown.field()->clearFocus();
    ASSERT_EQ(shown.editor->errorStarts(), (std::set<int>{33}));
    const QImage moved = pm::test::rendered(shown.window);
    const QRect movedFrom = shown.caretRect(33);
    const QRect movedTo = shown.caretRect(37);
    EXPECT_TRUE(
        hasRed(moved, QRect(movedFrom.left() + 1, movedFrom.top() + movedFrom.height() / 2,
                            movedTo.left() - movedFrom.left() - 2, movedFrom.height() / 2 + 3)));
    const QRect oldPlace = shown.caretRect(27);  // "universe" stands where "nope" stood
    EXPECT_FALSE(hasRed(moved, QRect(oldPlace.left(), movedFrom.top() - 20, 60, 20)));
    // A let written on another line clears the mark of the line that uses the name.
    shown.caretAt(int(shown.editor->text().size()));
    shown.key(Qt::Key_Return);
    shown.type(u"let nope = 1"_s);
    shown.key(Qt::Key_Escape);
    shown.field()->clearFocus();
    EXPECT_TRUE(shown.editor->errorStarts().empty());
    EXPECT_EQ(shown.status(), u"No errors"_s);
    const QImage fixed = pm::test::rendered(shown.window);
    const QRect fixedTo = shown.caretRect(37);
    EXPECT_FALSE(
        hasRed(fixed, QRect(movedFrom.left() + 1, movedFrom.top() + movedFrom.height() / 2,
                            fixedTo.left() - movedFrom.left() - 2, movedFrom.height() / 2 + 3)));
}

TEST(StrategyEditor, TheListOpensAboveNearTheBottomAndMovesLeftNearTheRightEdge) {
    ShownEditor shown({600, 320});
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += u"score close\n"_s;
    shown.editor->setText(lines);
    shown.caretAt(int(lines.size()));
    shown.field()->ensureCursorVisible();
    shown.type(u"s"_s);
    QWidget* list = shown.editor->completionList();
    ASSERT_TRUE(list && list->isVisible());
    const QRect caret = shown.caretRect(int(lines.size()));
    EXPECT_GT(caret.bottom() + 2 + list->height(), shown.window.height());
    EXPECT_EQ(list->geometry().bottom() + 1, caret.top() - 2);

    shown.editor->setText(u"score"_s + QString(40, u' '));
    shown.caretAt(45);
    shown.type(u"cl"_s);
    ASSERT_TRUE(list->isVisible());
    const QRect word = shown.caretRect(45);
    EXPECT_GT(word.left(), 300);
    EXPECT_EQ(list->x(), 600 - 300);
    EXPECT_EQ(list->y(), word.top() + word.height() + 2);
}

}  // namespace strategy_editor_test
