// The layout probe on small windows whose faults are known: each kind of finding is found where
// it is, names the widget, the text and both rectangles, and text that fits, scrolls or is cut
// by design is not reported.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/drawn_text.h"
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

TEST(LayoutProbe, FindsTextBelowTheWindowUnlessAScrollAreaHoldsIt) {
    Window window;
    window.label(QStringLiteral("figures"), QStringLiteral("Net result"), {10, 190, 200, 30});
    window.label(QStringLiteral("below"), QStringLiteral("Held back"), {10, 260, 200, 30});
    auto* area = new QScrollArea(&window);
    area->setGeometry(220, 10, 150, 60);
    auto* inner = new QLabel(QStringLiteral("first\nsecond\nthird\nfourth\nfifth\nsixth"));
    inner->setObjectName(QStringLiteral("scrolled"));
    area->setWidget(inner);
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

}  // namespace
}  // namespace pm::test
