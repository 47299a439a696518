// The layout probe on texts set over lines and on tables' headers: a word its lines part, in a
// language whose lines Qt breaks between any two characters, and a header's labels cut, set on
// the rows or too wide for a table that must fit its width.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/probed_lines.h"
#include "app/terminal/ui/wrapped_label.h"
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
// where the language does not, unless the label sets its lines by the language's rule; an English
// label broken at its spaces parts no word.
TEST(LayoutProbe, FindsAWordItsLinesPart) {
    const QString japanese = QStringLiteral("利用可能な証拠金");
    const auto wrapped = [](Window& window, const char* name, const QString& text, int width,
                            bool byTheRule = false) {
        QLabel* label = byTheRule ? new app::terminal::WrappedLabel(text, &window)
                                  : window.label(QString::fromLatin1(name), text, {});
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(10, 10, width, 120);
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
        app::i18n::AppLocale shown = app::i18n::LocaleSettings::instance().currentLocale();
        runTask(app::i18n::LocaleSettings::instance().setLocale(app::i18n::AppLocale::ja));
        wrapped(window, "whole", japanese, width, true);
        const QString english = QStringLiteral("Available margin for new orders");
        wrapped(window, "english", english,
                QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Available margin")))
            ->move(200, 10);
        const auto found = window.probe(options);
        EXPECT_TRUE(found.empty()) << all(found);
        runTask(app::i18n::LocaleSettings::instance().setLocale(shown));
    }
}

// With the lines a label's own layout made, the probe reads them in either direction: an Arabic
// label too narrow for its name parts it, and is found; a label that wraps over lines Qt broke is
// found however its words fall.
TEST(LayoutProbe, ReadsALabelsOwnLinesAndFindsQtsBreaks) {
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const QString arabic = u"تم تسجيل الدخول باسم "_qs + lri + "sim-coin-of-the-floor" + pdi + ".";
    const LayoutProbe::Options options{
        .lineBreaks =
            [](const QString& text) {
                return app::i18n::lineBreaks(text, app::i18n::AppLocale::ar);
            },
        .linesOf = wrappedLabelLines,
    };
    const auto place = [](QLabel* label, int width) {
        label->setWordWrap(true);
        label->setGeometry(10, 10, width, 150);
        return label;
    };
    {
        Window window;
        auto* label = place(new app::terminal::WrappedLabel(arabic, &window), 300);
        label->setObjectName(QStringLiteral("whole"));
        EXPECT_TRUE(window.probe(options).empty()) << all(window.probe(options));
        // Narrower than "sim-" alone: the name parts where no break is.
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("sim")));
        const auto found = window.probe(options);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& finding) {
            return finding.kind == Kind::split && finding.where == QStringLiteral("window/whole");
        })) << all(found);
    }
    {
        Window window;
        QLabel* label =
            place(window.label(QStringLiteral("qt"), QStringLiteral("Available margin"), {}),
                  QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Available")) + 4);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const auto found = window.probe(options);
        ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::split}) << all(found);
        EXPECT_TRUE(found[0].other.contains(QStringLiteral("Qt's breaks"))) << all(found);
    }
}

class LabelsHeader : public QHeaderView {
  public:
    explicit LabelsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    bool twoLines = false;
    bool elides = false;
    // One line set at the header's bottom edge, on the rows.
    bool atBottom = false;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        const QString label = model()->headerData(logical, Qt::Horizontal).toString();
        const QFontMetrics metrics(font());
        const qsizetype space = label.indexOf(u' ');
        if (!twoLines || space < 0) {
            painter->drawText(
                rect.adjusted(4, 0, 0, 0),
                (atBottom ? Qt::AlignBottom : Qt::AlignVCenter) | Qt::TextSingleLine,
                elides ? metrics.elidedText(label, Qt::ElideRight, rect.width() - 8) : label);
            return;
        }
        painter->drawText(QPointF(rect.left() + 4, rect.top() + metrics.ascent() + 2),
                          label.left(space));
        painter->drawText(
            QPointF(rect.left() + 4, rect.top() + metrics.ascent() + 2 + metrics.lineSpacing()),
            label.mid(space + 1));
    }
};

// Headers as they paint, read alone (or with the window): a label set past its column, one whose
// second line lies below the header (and on the rows), one set on the rows, one cut short with an
// ellipsis; and a table that must fit its width whose columns run past it (it scrolls sideways).
TEST(LayoutProbe, FindsHeaderLabelsCutAndATableThatScrollsSideways) {
    Window window;
    window.resize(400, 200);
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Symbol"), QStringLiteral("Average fill price"), QStringLiteral("Qty")});
    auto* table = new QTableView(&window);
    table->setObjectName(QStringLiteral("positions"));
    auto* header = new LabelsHeader(table);
    header->setObjectName(QStringLiteral("positions-header"));
    table->setHorizontalHeader(header);
    table->setModel(&model);
    // Away from the window's corner: the headers are painted where they lie in it.
    table->setGeometry(10, 40, 380, 150);
    table->verticalHeader()->hide();
    header->setFixedHeight(24);
    header->resizeSection(0, 80);
    header->resizeSection(1, 60);
    header->resizeSection(2, 80);
    const auto mustFit = [](const QHeaderView&) { return true; };
    // The labels cut (a line that runs into the rows is also found leaving them no gap).
    const auto at = [&](const char* what, const std::vector<LayoutProbe::Finding>& found) {
        std::vector<QString> cut;
        for (const auto& finding : found) {
            if (finding.kind == Kind::noGap) {
                continue;
            }
            EXPECT_EQ(finding.kind, Kind::cut) << what << ": " << finding.describe();
            cut.push_back(finding.text);
        }
        return cut;
    };
    window.show();
    drainEvents();
    const LayoutProbe probe({.fitsItsWidth = mustFit});
    EXPECT_EQ(at("one line", probe.headersIn(window)),
              std::vector<QString>{QStringLiteral("Average fill price")});
    // On two lines in a header of one line's height: the second line lies below what it shows.
    header->twoLines = true;
    header->resizeSection(1, 120);
    header->viewport()->update();
    std::vector<QString> below = at("below", probe.headersIn(window));
    EXPECT_TRUE(std::find(below.begin(), below.end(), QStringLiteral("fill price")) != below.end())
        << all(probe.headersIn(window));
    const std::vector<Kind> belowKinds = kindsOf(probe.headersIn(window));
    EXPECT_TRUE(std::find(belowKinds.begin(), belowKinds.end(), Kind::noGap) != belowKinds.end())
        << "the second line runs into the rows: " << all(probe.headersIn(window));
    // Two lines' height: whole.
    header->setFixedHeight(44);
    drainEvents();
    EXPECT_TRUE(probe.headersIn(window).empty()) << all(probe.headersIn(window));
    // The same header read with the whole window.
    EXPECT_TRUE(probe.in(window).empty()) << all(probe.in(window));

    // One line set on the rows: no gap above them.
    header->twoLines = false;
    header->setFixedHeight(24);
    header->atBottom = true;
    drainEvents();
    const auto onTheRows = probe.headersIn(window);
    EXPECT_FALSE(onTheRows.empty()) << "a label on the rows";
    for (const auto& finding : onTheRows) {
        EXPECT_EQ(finding.kind, Kind::noGap) << finding.describe();
        EXPECT_EQ(finding.where,
                  QStringLiteral("window/positions/positions-header/qt_scrollarea_viewport"));
    }
    header->atBottom = false;

    // Cut short with an ellipsis: elided.
    header->twoLines = false;
    header->elides = true;
    header->resizeSection(1, 60);
    header->viewport()->update();
    const auto elided = probe.headersIn(window);
    ASSERT_EQ(kindsOf(elided), std::vector<Kind>{Kind::elided}) << all(elided);
    header->elides = false;
    header->resizeSection(1, 140);

    // Columns wider than the table that must fit its width: it scrolls sideways.
    header->resizeSection(0, 300);
    drainEvents();
    const auto wide = probe.headersIn(window);
    ASSERT_EQ(kindsOf(wide), std::vector<Kind>{Kind::sideways}) << all(wide);
    EXPECT_EQ(wide[0].where, QStringLiteral("window/positions/positions-header"));
    EXPECT_TRUE(LayoutProbe().headersIn(window).empty()) << "a table that may scroll";
}

}  // namespace
}  // namespace pm::test
