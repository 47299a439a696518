// The layout probe on small windows whose faults are known: each kind of finding is found where
// it is, names the widget, the text and both rectangles, and text that fits, scrolls or is cut
// by design is not reported.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/drawn_text.h"
#include "run_fonts.h"
#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using Kind = LayoutProbe::Kind;

// A window with children placed by hand.
class Window : public QWidget {
  public:
    Window() {
        resize(400, 200);
        setObjectName(QStringLiteral("window"));
    }
    QLabel* label(const QString& name, const QString& text, QRect at) {
        auto* made = new QLabel(text, this);
        made->setObjectName(name);
        made->setGeometry(at);
        return made;
    }
    std::vector<LayoutProbe::Finding> probe(LayoutProbe::Options options = {}) {
        show();
        drainEvents();
        return LayoutProbe(std::move(options)).in(*this);
    }
};

std::vector<Kind> kindsOf(const std::vector<LayoutProbe::Finding>& found) {
    std::vector<Kind> kinds;
    for (const auto& finding : found) {
        kinds.push_back(finding.kind);
    }
    return kinds;
}

std::string all(const std::vector<LayoutProbe::Finding>& found) {
    std::string text;
    for (const auto& finding : found) {
        text += "\n  " + finding.describe();
    }
    return text;
}

TEST(LayoutProbe, FindsALabelTooNarrowForItsText) {
    Window window;
    window.label(QStringLiteral("fits"), QStringLiteral("Margin"), {10, 10, 200, 30});
    window.label(QStringLiteral("narrow"), QStringLiteral("Margin required"), {10, 60, 40, 30});
    const auto found = window.probe();
    ASSERT_EQ(found.size(), 1u) << all(found);
    EXPECT_EQ(found[0].kind, Kind::cut);
    EXPECT_EQ(found[0].where, QStringLiteral("window/narrow"));
    EXPECT_EQ(found[0].text, QStringLiteral("Margin required"));
    EXPECT_GT(found[0].rect.width(), 40);
    EXPECT_EQ(found[0].otherRect, QRectF(10, 60, 40, 30));
}

TEST(LayoutProbe, FindsTwoLabelsDrawnOverEachOther) {
    Window window;
    window.label(QStringLiteral("first"), QStringLiteral("74.48"), {10, 10, 100, 20});
    window.label(QStringLiteral("second"), QStringLiteral("74.46"), {14, 16, 100, 20});
    const auto found = window.probe();
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::overlap}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/first"));
    EXPECT_EQ(found[0].other.left(13), QStringLiteral("window/second"));
    EXPECT_TRUE(found[0].rect.intersects(found[0].otherRect));
}

TEST(LayoutProbe, FindsTextUnderASiblingPaintedAfterIt) {
    Window window;
    window.label(QStringLiteral("margin"), QStringLiteral("Margin required"), {10, 10, 200, 30});
    auto* button = new QFrame(&window);
    button->setObjectName(QStringLiteral("buy"));
    button->setAutoFillBackground(true);
    button->setGeometry(0, 20, 400, 40);
    const auto found = window.probe();
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::covered}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/margin"));
    EXPECT_EQ(found[0].other, QStringLiteral("window/buy"));
    EXPECT_EQ(found[0].otherRect.top(), 20);
}

// Draws its text cut with an ellipsis to its width, as a view that may elide does.
class ElidingLabel : public QWidget {
  public:
    ElidingLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

  private:
    QString text_;
};

TEST(LayoutProbe, LetsAViewThatMayElideCutWordsButNeverFigures) {
    Window window;
    auto* name = new ElidingLabel(QStringLiteral("Crude oil, front month"), &window);
    name->setObjectName(QStringLiteral("name"));
    name->setGeometry(10, 10, 60, 20);
    auto* price = new ElidingLabel(QStringLiteral("16,809.25"), &window);
    price->setObjectName(QStringLiteral("price"));
    price->setGeometry(10, 40, 30, 20);
    const auto mayElide = [](const QWidget&, const QString&) { return true; };
    const auto found = window.probe({.mayElide = mayElide});
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::elided}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/price"));
    EXPECT_TRUE(found[0].text.endsWith(QChar(0x2026)));

    // Without leave, the name's ellipsis is a finding too; a text's own ellipsis never is.
    auto* own = new ElidingLabel(QStringLiteral("Thinking\u2026"), &window);
    own->setGeometry(10, 70, 200, 20);
    const auto strict = window.probe({.ownEllipsis = [](const QString& text) {
        return text == QStringLiteral("Thinking\u2026");
    }});
    EXPECT_EQ(kindsOf(strict), (std::vector<Kind>{Kind::elided, Kind::elided})) << all(strict);
}

// Rows of 20 points in a column, as a panel's list holds them.
QWidget* rows(const QStringList& texts) {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const QString& text : texts) {
        auto* row = new QLabel(text);
        row->setObjectName(text);
        row->setFixedHeight(20);
        layout->addWidget(row);
    }
    return column;
}

TEST(LayoutProbe, FindsTextBelowTheWindowUnlessAScrollAreaHoldsIt) {
    Window window;
    window.label(QStringLiteral("figures"), QStringLiteral("Net result"), {10, 190, 200, 30});
    window.label(QStringLiteral("below"), QStringLiteral("Held back"), {10, 260, 200, 30});
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(220, 10, 150, 60);
    area->setWidget(
        rows({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
              QStringLiteral("fourth"), QStringLiteral("fifth"), QStringLiteral("sixth")}));
    const auto found = window.probe();
    ASSERT_EQ(kindsOf(found), (std::vector<Kind>{Kind::outside, Kind::outside})) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/figures"));
    EXPECT_EQ(found[0].other, QStringLiteral("window"));
    EXPECT_EQ(found[1].where, QStringLiteral("window/below"));
}

// A frame drawn over its content: a ring, which hides only its edge.
class Frame : public QWidget {
  public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterPath ring;
        ring.addRect(QRectF(rect()));
        ring.addRect(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.fillPath(ring, Qt::black);
    }
};

TEST(LayoutProbe, TextInsideAFrameDrawnOverItIsNotCovered) {
    Window window;
    window.label(QStringLiteral("rank"), QStringLiteral("Rank"), {20, 20, 100, 30});
    auto* frame = new Frame(&window);
    frame->setGeometry(10, 10, 300, 100);
    const auto found = window.probe();
    EXPECT_TRUE(found.empty()) << all(found);
}

// A hand-drawn view that tells the probe its texts, each in the box it laid it in.
class Tiles : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<core::DrawnText> texts;
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::darkGreen);
        if (core::DrawnTextSink* sink = core::drawnTextSink()) {
            sink->drawn(this, texts);
        }
    }
};

TEST(LayoutProbe, TakesAViewsOwnBoxesForItsTexts) {
    Window window;
    auto* tiles = new Tiles(&window);
    tiles->setObjectName(QStringLiteral("tiles"));
    tiles->setGeometry(100, 50, 200, 100);
    tiles->texts = {
        // Fits its tile.
        {.text = QStringLiteral("Energy"), .ink = {4, 4, 40, 12}, .box = QRectF(0, 0, 60, 40)},
        // Wider than its tile.
        {.text = QStringLiteral("Developer tools"),
         .ink = {64, 4, 80, 12},
         .box = QRectF(60, 0, 50, 40)},
        // Two pills of one axis over each other.
        {.text = QStringLiteral("74.48"), .ink = {150, 60, 30, 12}, .box = QRectF(146, 58, 50, 16)},
        {.text = QStringLiteral("74.46"), .ink = {150, 66, 30, 12}, .box = QRectF(146, 64, 50, 16)},
    };
    const auto found = window.probe();
    std::vector<Kind> kinds = kindsOf(found);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::cut, Kind::overlap, Kind::covered, Kind::covered}))
        << all(found);
    const auto cut =
        std::find_if(found.begin(), found.end(), [](const auto& f) { return f.kind == Kind::cut; });
    ASSERT_NE(cut, found.end());
    EXPECT_EQ(cut->text, QStringLiteral("Developer tools"));
    // In the window's coordinates.
    EXPECT_EQ(cut->rect, QRectF(164, 54, 80, 12));
    EXPECT_EQ(cut->otherRect, QRectF(160, 50, 50, 40));
}

TEST(LayoutProbe, FindsARowTheScrollAreaShowsInPart) {
    Window window;
    auto* area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("list"));
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(10, 10, 200, 50);
    area->setWidget(rows({QStringLiteral("Trade value"), QStringLiteral("Margin required"),
                          QStringLiteral("Available margin"), QStringLiteral("Loss at the stop")}));
    const auto found = window.probe();
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::halfShown}) << all(found);
    EXPECT_EQ(found[0].text, QStringLiteral("Available margin"));
    EXPECT_EQ(found[0].other, QStringLiteral("window/list"));
    EXPECT_EQ(found[0].otherRect, QRectF(10, 10, 200 - area->verticalScrollBar()->width(), 50));
}

// A label in the colour of its ground is not read; a faint one still is, and a disabled
// control's text is faint on purpose.
TEST(LayoutProbe, FindsTextInTheColourOfItsGround) {
    Window window;
    auto* card = new QFrame(&window);
    card->setGeometry(0, 0, 400, 200);
    card->setAutoFillBackground(true);
    QPalette ground = card->palette();
    ground.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    card->setPalette(ground);
    const auto label = [&](const char* name, QColor colour, QRect at) {
        auto* made = new QLabel(QString::fromLatin1(name), card);
        made->setObjectName(QString::fromLatin1(name));
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, colour);
        made->setPalette(palette);
        made->setGeometry(at);
        return made;
    };
    label("annie", QColor(0xED, 0xED, 0xED), {10, 10, 200, 20});
    label("faint", QColor(0x88, 0x88, 0x88), {10, 40, 200, 20});
    label("disabled", QColor(0xE0, 0xE0, 0xE0), {10, 70, 200, 20})->setEnabled(false);
    const auto found = window.probe();
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::unreadable}) << all(found);
    EXPECT_EQ(found[0].text, QStringLiteral("annie"));
    EXPECT_TRUE(found[0].other.startsWith(QStringLiteral("on #efefef")))
        << found[0].other.toStdString();
}

// Paints one text as a hand-drawn view does, in the painter's own direction (which follows the
// text unless the view says otherwise).
class PaintedLine : public QWidget {
  public:
    PaintedLine(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text_);
    }

  private:
    QString text_;
};

// Paints texts one by one along one baseline, as the runs of one line.
class PaintedRuns : public QWidget {
  public:
    PaintedRuns(std::vector<std::pair<int, QString>> runs, QWidget* parent)
        : QWidget(parent), runs_(std::move(runs)) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const auto& [x, text] : runs_) {
            painter.drawText(QPointF(x, 16), text);
        }
    }

  private:
    std::vector<std::pair<int, QString>> runs_;
};

// In a right-to-left window, a line that starts with a name in Latin letters is laid out left
// to right unless the name is isolated; code whose closing bracket the layout carried off is
// broken apart.
TEST(LayoutProbe, FindsMixedScriptsLaidOutInTheWrongDirection) {
    Window window;
    window.resize(600, 200);
    window.setLayoutDirection(Qt::RightToLeft);
    const QString hint = QStringLiteral(
        "%1 \u0641\u064A \u0627\u0644\u0648\u0636\u0639 \u0627\u0644\u062F\u0627\u0643"
        "\u0646\u060C \u0648%2 \u0641\u064A \u0627\u0644\u0648\u0636\u0639 "
        "\u0627\u0644\u0641\u0627\u062A\u062D.");
    const QString isolate(QChar(0x2066));
    const QString pop(QChar(0x2069));
    const auto line = [&](const char* name, const QString& text, int y) {
        auto* made = new PaintedLine(text, &window);
        made->setObjectName(QString::fromLatin1(name));
        made->setGeometry(10, y, 580, 24);
    };
    line("plain", hint.arg(QStringLiteral("PloverMint Dark"), QStringLiteral("PloverMint Light")),
         10);
    line("isolated",
         hint.arg(isolate + QStringLiteral("PloverMint Dark") + pop,
                  isolate + QStringLiteral("PloverMint Light") + pop),
         40);
    // Code whose closing bracket the layout carried off to the other end of its line.
    auto* code = new PaintedRuns({{0, QStringLiteral(")")},
                                  {10, QStringLiteral("\u0639\u0646\u062F\u0645\u0627")},
                                  {60, QStringLiteral("ta.sma(close, 20")}},
                                 &window);
    code->setObjectName(QStringLiteral("code"));
    code->setGeometry(10, 70, 580, 24);
    const auto found = window.probe();
    QSet<QString> where;
    for (const auto& finding : found) {
        EXPECT_EQ(finding.kind, Kind::reordered) << finding.describe();
        where.insert(finding.where);
    }
    EXPECT_EQ(where, (QSet<QString>{QStringLiteral("window/plain"), QStringLiteral("window/code")}))
        << all(found);
}

TEST(LayoutProbe, FindsWhatAViewLeftOutAndABoxThatDoesNotStandOut) {
    Window window;
    auto* tiles = new Tiles(&window);
    tiles->setObjectName(QStringLiteral("tiles"));
    tiles->setGeometry(100, 50, 200, 100);
    tiles->texts = {
        // A tile that shows its icon but not its symbol.
        {.text = QStringLiteral("ETH"), .box = QRectF(0, 0, 120, 30), .leftOut = true},
        // An axis label, and a label's box over it in the axis's own colour.
        {.text = QStringLiteral("08:00"), .ink = {66, 70, 30, 12}},
        {.text = QStringLiteral("Tue 29 Dec"),
         .ink = {10, 70, 50, 12},
         .box = QRectF(6, 66, 80, 20),
         .colour = 0xFF212121,
         .fill = 0xFFFFFFFF,
         .ground = 0xFFFFFFFF},
    };
    const auto found = window.probe();
    std::vector<Kind> kinds = kindsOf(found);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::covered, Kind::unreadable, Kind::leftOut}))
        << all(found);
    // Framed, the box stands out.
    tiles->texts[2].frame = 0xFFB0B0B0;
    const auto framed = window.probe();
    EXPECT_EQ(std::count_if(framed.begin(), framed.end(),
                            [](const auto& f) { return f.kind == Kind::unreadable; }),
              0)
        << all(framed);
}

// The ellipsis of a text of the tables is its own however the text is set: in a run of its own
// (a fallback font), on the left of a right-to-left line. An ellipsis alone is a text cut short.
TEST(LayoutProbe, TellsATextsOwnEllipsisFromATextCutShort) {
    Window window;
    window.setLayoutDirection(Qt::RightToLeft);
    const QString own =
        QStringLiteral("\u062D\u0630\u0641 \u0627\u0644\u062D\u0633\u0627\u0628\u2026");
    auto* button = new QPushButton(own, &window);
    // In the run's interface font the Arabic words come from a fallback font, a run each, and
    // the ellipsis in a run of its own.
    if (useTheRunsFonts()) {
        button->setFont(QFont(QStringLiteral("Figtree")));
    }
    button->setGeometry(10, 10, 200, 32);
    auto* cut = new ElidingLabel(QStringLiteral("CLD"), &window);
    cut->setObjectName(QStringLiteral("symbol"));
    cut->setGeometry(10, 60, 16, 20);
    const auto found =
        window.probe({.ownEllipsis = [&](const QString& text) { return own.contains(text); }});
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::elided}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/symbol"));
}

}  // namespace
}  // namespace pm::test
