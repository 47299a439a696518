// The layout probe on small windows whose faults are known: each kind of finding is found where
// it is, names the widget, the text and both rectangles, and text that fits, scrolls or is cut
// by design is not reported.
#include <gtest/gtest.h>

#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/terminal/ui/plain_label.h"
#include "core/drawn_text.h"
#include "layout_probe_fixture.h"
#include "run_fonts.h"
#include "screen_findings.h"
#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using Kind = LayoutProbe::Kind;
using probe_fixture::all;
using probe_fixture::kindsOf;
using probe_fixture::Window;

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
    // Each pill's text is covered by the other's box, and says the box it stands in itself: a
    // pill under a pill, where a text of no box of its own would be a label under a pill.
    for (const auto& finding : found) {
        if (finding.kind == Kind::covered) {
            ASSERT_TRUE(finding.box.has_value()) << finding.describe();
            EXPECT_TRUE(finding.box->contains(finding.rect)) << finding.describe();
        }
        // Their texts over each other name both pills' boxes: two pills, where a pill's text over
        // a text of no box of its own (an axis's label) names one.
        if (finding.kind == Kind::overlap) {
            ASSERT_TRUE(finding.box && finding.otherBox) << finding.describe();
            EXPECT_TRUE(finding.box->contains(finding.rect)) << finding.describe();
            EXPECT_TRUE(finding.otherBox->contains(finding.otherRect)) << finding.describe();
        }
    }
}

// A row of chips that scrolls sideways and cuts the chip at its end in the middle of its words
// shows it half: the trader reads a cut chip, not a cue that more follow. Its whole chips are
// read as they are, and it never shows its chips cut above or below.
TEST(LayoutProbe, FindsTheChipARowThatScrollsSidewaysCutsAtItsEnd) {
    Window window;
    auto* area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("chips"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setGeometry(10, 10, 220, 30);
    auto* row = new QWidget();
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const char* text : {"Review today", "Review this week", "Why did it skip"}) {
        chips->addWidget(new QPushButton(QString::fromLatin1(text)));
    }
    row->setFixedHeight(30);
    area->setWidget(row);
    const auto found = window.probe();
    // The chips the viewport's end runs through, and those it shows whole.
    QStringList cut;
    QStringList whole;
    for (const auto* chip : row->findChildren<QPushButton*>()) {
        const QRect at = chip->geometry().translated(row->pos());
        if (at.right() < area->viewport()->width()) {
            whole << chip->text();
        } else if (at.left() < area->viewport()->width()) {
            cut << chip->text();
        }
    }
    ASSERT_EQ(cut.size(), 1) << "the chips as laid out: " << whole.join(", ").toStdString();
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(found.empty());
    for (const auto& finding : found) {
        EXPECT_EQ(finding.kind, Kind::halfShown) << finding.describe();
        EXPECT_TRUE(cut.front().contains(finding.text)) << finding.describe();
        EXPECT_EQ(finding.other.toStdString(), "window/chips");
    }
    // Scrolled to its end, the first chip is cut at the other edge.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    const auto scrolled = window.probe();
    ASSERT_FALSE(scrolled.empty());
    for (const auto& finding : scrolled) {
        EXPECT_EQ(finding.kind, Kind::halfShown) << finding.describe();
    }
    area->horizontalScrollBar()->setValue(0);
    // Squeezed below the chips' height, it hides what it cannot scroll to: they are outside.
    area->setGeometry(10, 10, 220, 8);
    const auto squeezed = window.probe();
    ASSERT_FALSE(squeezed.empty());
    for (const auto& finding : squeezed) {
        EXPECT_EQ(finding.kind, Kind::outside) << finding.describe();
        EXPECT_EQ(finding.other.toStdString(), "window/chips/qt_scrollarea_viewport");
    }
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

// Paints one text as a hand-drawn view does that leaves the line's direction to the text (a
// painter told to follow its text, as a button's label is drawn).
class PaintedLine : public QWidget {
  public:
    PaintedLine(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setLayoutDirection(Qt::LayoutDirectionAuto);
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

// Where each line of `text` ends, laid out right to left in lines of `width` as a rule's sentence
// is, into `layout` when one is given.
std::vector<int> layRightToLeft(const QString& text, const QFont& font, qreal width,
                                QTextLayout* into = nullptr) {
    QTextLayout own;
    QTextLayout& layout = into != nullptr ? *into : own;
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<int> ends;
    qreal y = 2;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ends.push_back(line.textStart() + line.textLength());
    }
    layout.endLayout();
    return ends;
}

// Lays a paragraph out as a rule's sentence is, right to left in lines of its width, and names it
// by its plain text, or as a rule's view names its sentence: by the text given, its isolates kept.
class Paragraph : public QWidget {
  public:
    Paragraph(QString text, QWidget* parent, std::optional<QString> named = std::nullopt)
        : QWidget(parent), text_(std::move(text)) {
        if (named) {
            setAccessibleName(*named);
            return;
        }
        QString plain = text_;
        plain.remove(QChar(0x2066)).remove(QChar(0x2069));
        setAccessibleName(plain);
    }
    void paintEvent(QPaintEvent*) override {
        QTextLayout layout;
        layRightToLeft(text_, font(), width(), &layout);
        QPainter painter(this);
        layout.draw(&painter, QPointF(0, 0));
    }

  private:
    QString text_;
};

// In a right-to-left window the probe reads where each character stands: a figure the letters do
// not follow in their order (a size row that a percent sign's marks made read left to right),
// code whose last bracket went to the other end of the sentence, and a run a text isolated as left
// to right set in another order are found; the same texts with their figures and code isolated,
// and a Latin word that the layout sets beside its letters, are not.
TEST(LayoutProbe, FindsFiguresAndCodeThatRightToLeftTextReadsOutOfOrder) {
    Window window;
    window.resize(600, 240);
    window.setLayoutDirection(Qt::RightToLeft);
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const QString percent = QStringLiteral("26\u200e%\u200e");
    const QString ofMax = QStringLiteral(" \u0645\u0646 \u0627\u0644\u062D\u062F ");
    window.label(QStringLiteral("size"), percent + ofMax + QStringLiteral("97"), {10, 10, 580, 24});
    window.label(QStringLiteral("size-isolated"), lri + percent + pdi + ofMax + lri + "97" + pdi,
                 {10, 40, 580, 24});
    window.label(QStringLiteral("name"),
                 QStringLiteral("\u0645\u062A\u0635\u0644 GitHub \u0627\u0644\u0622\u0646"),
                 {10, 70, 580, 24});
    const QString sells =
        QStringLiteral("\u064A\u0628\u064A\u0639 \u0639\u0646\u062F\u0645\u0627 ");
    const QString code = QStringLiteral("2 * ta.atr(14)");
    const QString bars = QStringLiteral(" (\u0634\u0645\u0648\u0639 1h)");
    const auto paragraph = [&](const char* name, const QString& text, int y) {
        auto* made = new Paragraph(text, &window);
        made->setObjectName(QString::fromLatin1(name));
        made->setGeometry(10, y, 580, 24);
    };
    paragraph("rule", sells + code + bars, 100);
    paragraph("rule-isolated", sells + lri + code + pdi + bars, 130);
    // An isolated run set in pieces, its parts in the wrong order.
    auto* stop = new PaintedRuns(
        {{0, QStringLiteral("* 2")}, {40, QStringLiteral("ta.atr(14) ")}, {200, sells}}, &window);
    stop->setObjectName(QStringLiteral("stop"));
    stop->setAccessibleName(sells + lri + QStringLiteral("ta.atr(14) * 2") + pdi);
    stop->setGeometry(10, 160, 580, 24);
    const auto found = window.probe();
    QSet<QString> where;
    for (const auto& finding : found) {
        if (finding.kind == Kind::reordered) {
            where.insert(finding.where);
        }
    }
    EXPECT_EQ(where, (QSet<QString>{QStringLiteral("window/size"), QStringLiteral("window/rule"),
                                    QStringLiteral("window/stop")}))
        << all(found);
    // Where the isolated size row sets its figures: the percentage at the right, the maximum at
    // the left, the words between.
    const auto lines = LayoutProbe().linesOf(window, *window.findChild<QLabel*>("size-isolated"));
    ASSERT_EQ(lines.size(), 1u);
    const LayoutProbe::SetLine& line = lines[0];
    const auto at = [&](qsizetype i) { return line.x[static_cast<std::size_t>(i)].value_or(-1); };
    const qsizetype words = line.text.indexOf(QChar(0x0645));
    const qsizetype max = line.text.indexOf(QStringLiteral("97"));
    EXPECT_GT(at(0), at(words));
    EXPECT_GT(at(words), at(max));
    EXPECT_LT(at(max), at(max + 1));
}

// A label of rich text is read by the characters its markup sets: in a right-to-left window a
// paragraph that opens with a Latin name and is laid out left to right sets the name at the left,
// away from the words that follow it, and is found; laid out right to left with the name isolated,
// the name stands at the right, where the sentence starts, and nothing is found.
TEST(LayoutProbe, ReadsTheOrderOfARichTextLabelsCharacters) {
    Window window;
    window.resize(600, 120);
    window.setLayoutDirection(Qt::RightToLeft);
    const QString game = QStringLiteral("\u0644\u0639\u0628\u0629 \u0623\u0645\u0648\u0627\u0644");
    const QString name = QChar(0x2066) + QStringLiteral("plovermint") + QChar(0x2069);
    const auto rich = [&](const char* key, const QString& html, int y) {
        QLabel* label = window.label(QString::fromLatin1(key), html, {10, y, 580, 30});
        label->setTextFormat(Qt::RichText);
        return label;
    };
    rich("left-to-right", QStringLiteral("<p dir=\"ltr\">plovermint ") + game + "</p>", 10);
    QLabel* right = rich(
        "right-to-left",
        QStringLiteral("<p dir=\"rtl\">") + name + " " + game + QStringLiteral(" <b>ZLD</b></p>"),
        50);
    std::vector<QString> found;
    for (const auto& finding : window.probe()) {
        if (finding.kind == Kind::reordered && finding.other.contains(QStringLiteral("stands"))) {
            found.push_back(finding.where);
        }
    }
    EXPECT_EQ(found, std::vector<QString>{QStringLiteral("window/left-to-right")});
    const auto lines = LayoutProbe().linesOf(window, *right);
    ASSERT_EQ(lines.size(), 1u);
    const auto at = [&](const QString& part) {
        return lines[0].x[static_cast<std::size_t>(lines[0].text.indexOf(part))].value_or(-1);
    };
    EXPECT_GT(at(QStringLiteral("p")), at(game.left(1))) << "the name first, at the right";
    EXPECT_GT(at(game.left(1)), at(QStringLiteral("Z"))) << "the bold code last, at the left";
}

// A rule's code in a right-to-left sentence: isolated one character short, its closing bracket is
// set right to left, mirrored, at the sentence's side of it; laid out at a width whose first line
// ends inside it, its pieces stand on two lines, its end at the left of the first and the rest at
// the right of the next, also where each piece's brackets pair ("2 *", "ta.atr(14)"). These are
// found; the code isolated whole, on the sentence's one line or on a line of its own after the
// line that ends before it, is not.
TEST(LayoutProbe, FindsARulesCodeMirroredOrBrokenOverTwoLines) {
    Window window;
    window.resize(600, 420);
    window.setLayoutDirection(Qt::RightToLeft);
    // Set in the run's interface font, as a trader's run sets the sentence.
    if (useTheRunsFonts()) {
        window.setFont(QFont(QStringLiteral("Figtree")));
    }
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const QString when = QStringLiteral(
        "\u062A\u0628\u064A\u0639 \u0627\u0644\u0645\u0631\u0643\u0632 \u0639\u0646\u062F"
        "\u0645\u0627 \u064A\u062A\u062D\u0642\u0642 ");
    const QString bars = QStringLiteral(" (\u0634\u0645\u0648\u0639 1h)");
    const QString sma = QStringLiteral("close < ta.sma(close, 20)");
    const QString atr = QStringLiteral("2 * ta.atr(14)");
    const auto sentence = [&](const QString& code) { return when + lri + code + pdi + bars; };
    // The widest width whose first line ends inside the code, or before it with the code whole on
    // the next.
    const auto widest = [&](const QString& code, bool inside) {
        const auto start = static_cast<int>(when.size());
        const auto end = static_cast<int>(when.size() + code.size() + 2);
        for (int width = 580; width > 40; --width) {
            const std::vector<int> ends = layRightToLeft(sentence(code), window.font(), width);
            if (ends.size() > 1 &&
                (inside ? ends[0] > start && ends[0] < end : ends[0] <= start && ends[1] >= end)) {
                return width;
            }
        }
        return 0;
    };
    struct Row {
        const char* name;
        QString code;
        QString text;  // as drawn; named as the code isolated whole
        int width;
        bool found;
    };
    const std::vector<Row> rows = {
        {"one-short", sma, when + lri + sma.chopped(1) + pdi + sma.back() + bars, 580, true},
        {"split", sma, sentence(sma), widest(sma, true), true},
        {"split-paired", atr, sentence(atr), widest(atr, true), true},
        {"whole", sma, sentence(sma), 580, false},
        {"own-line", sma, sentence(sma), widest(sma, false), false},
        {"own-line-paired", atr, sentence(atr), widest(atr, false), false},
    };
    int y = 10;
    QSet<QString> expected;
    for (const Row& row : rows) {
        ASSERT_GT(row.width, 0) << row.name;
        auto* made = new Paragraph(row.text, &window, sentence(row.code));
        made->setObjectName(QString::fromLatin1(row.name));
        made->setGeometry(10, y, row.width, 60);
        y += 66;
        if (row.found) {
            expected.insert(QStringLiteral("window/") + QString::fromLatin1(row.name));
        }
    }
    const auto found = window.probe();
    QSet<QString> where;
    for (const auto& finding : found) {
        EXPECT_EQ(finding.kind, Kind::reordered) << finding.describe();
        where.insert(finding.where);
    }
    EXPECT_EQ(where, expected) << all(found);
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

// A label that fits its text into its width by shrinking its font, as the ticket's at-touch
// button did: below the smallest size it is found; at its own size, and an icon at any size,
// not.
TEST(LayoutProbe, FindsATextShrunkBelowTheSmallestSize) {
    Window window;
    QLabel* shrunk = window.label(QStringLiteral("at-ask"),
                                  QStringLiteral("\u00C1 s\u00F6lutilbo\u00F0i"), {10, 10, 46, 20});
    QFont small = shrunk->font();
    small.setPixelSize(7);
    shrunk->setFont(small);
    QLabel* whole =
        window.label(QStringLiteral("caption"), QStringLiteral("Size"), {10, 40, 200, 20});
    QFont least = whole->font();
    least.setPixelSize(9);
    whole->setFont(least);
    QLabel* icon =
        window.label(QStringLiteral("chevron"), QString(QChar(0xE06D)), {10, 70, 20, 20});
    icon->setFont(small);
    const auto found = window.probe({.smallestPixels = 9});
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::shrunk}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/at-ask"));
    // Wrapped onto two lines at its own size instead, it is not.
    shrunk->setFont(least);
    shrunk->setWordWrap(true);
    shrunk->setGeometry(10, 10, 80, 40);
    const auto fixed = window.probe({.smallestPixels = 9});
    EXPECT_TRUE(fixed.empty()) << all(fixed);
}

// A popup made over a right-to-left window takes the application's direction unless it is given
// its window's: the avatar's menu on the left of its text in Arabic.
TEST(LayoutProbe, FindsAPopupNotMirroredAsItsWindowIs) {
    Window window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.show();
    drainEvents();
    auto* popup = new QFrame(&window, Qt::Popup);
    popup->setObjectName(QStringLiteral("account-menu"));
    popup->resize(200, 80);
    auto* name = new QLabel(QStringLiteral("@annie"), popup);
    name->setGeometry(10, 10, 180, 20);
    app::terminal::keepAtStart(*name);
    popup->show();
    drainEvents();
    const auto found = LayoutProbe().in(*popup);
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::unmirrored}) << all(found);
    EXPECT_EQ(found[0].where, QStringLiteral("window/account-menu"));
    popup->setLayoutDirection(window.layoutDirection());
    const auto mirrored = LayoutProbe().in(*popup);
    EXPECT_TRUE(mirrored.empty()) << all(mirrored);
    popup->close();
}

// A menu's entry as a painted row draws it: its icon at the start, its words beside it. Set right
// to left with an alignment that the painter mirrors once more, the words go to the row's far
// end; set with the side it means, they stand by the icon.
class MenuEntry : public QWidget {
  public:
    MenuEntry(QString text, Qt::Alignment side, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), side_(side) {}
    void paintEvent(QPaintEvent*) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter painter(this);
        QFont icons(QStringLiteral("Lucide"));
        icons.setPixelSize(16);
        painter.setFont(icons);
        const QRect glyph(rtl ? width() - 28 : 12, (height() - 16) / 2, 16, 16);
        painter.drawText(glyph, Qt::AlignCenter, QString(QChar(0xE0F9)));
        painter.setFont(font());
        const QRect words =
            rtl ? QRect(0, 0, width() - 40, height()) : QRect(40, 0, width() - 40, height());
        painter.drawText(words, Qt::AlignVCenter | side_, text_);
    }

  private:
    QString text_;
    Qt::Alignment side_;
};

// Right to left, a menu entry whose words went to its far end, and a handle's label set at the
// left end of its line, stand apart; the entry set with the side it means, the label kept at its
// start, and the same views left to right do not.
TEST(LayoutProbe, FindsWordsApartFromTheIconOrStartOfTheirRightToLeftRow) {
    const QString settings = QStringLiteral("\u05D4\u05D2\u05D3\u05E8\u05D5\u05EA");
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Window window;
        window.setLayoutDirection(direction);
        auto* doubled = new MenuEntry(settings, rtl ? Qt::AlignRight : Qt::AlignLeft, &window);
        doubled->setObjectName(QStringLiteral("mirrored-twice"));
        doubled->setGeometry(0, 10, 240, 40);
        auto* meant = new MenuEntry(
            settings, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), &window);
        meant->setObjectName(QStringLiteral("meant"));
        meant->setGeometry(0, 60, 240, 40);
        window.label(QStringLiteral("handle"), QString(QChar(0x2066)) + "@annie" + QChar(0x2069),
                     {10, 110, 240, 20});
        QLabel* kept =
            window.label(QStringLiteral("kept"), QStringLiteral("@annie"), {10, 140, 240, 20});
        app::terminal::keepAtStart(*kept);
        const auto found = window.probe();
        QSet<QString> where;
        for (const auto& finding : found) {
            EXPECT_EQ(finding.kind, Kind::apart) << finding.describe();
            where.insert(finding.where);
        }
        const QSet<QString> apart = rtl ? QSet<QString>{QStringLiteral("window/mirrored-twice"),
                                                        QStringLiteral("window/handle")}
                                        : QSet<QString>{};
        EXPECT_EQ(where, apart) << all(found);
    }
}

// A card laid over the bottom of a window, as a toast is: the figures under it are found, the
// words beside them and the notice's own text are not.
class Notice : public QWidget {
  public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(8, 8, -8, -8), QColor(0x30, 0x30, 0x30));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(16, 8, -16, -8), Qt::AlignVCenter,
                         QStringLiteral("Bought 1 CLD at 74.52"));
    }
};

TEST(LayoutProbe, FindsAFigureUnderANotice) {
    Window window;
    window.label(QStringLiteral("return-label"), QStringLiteral("Return"), {10, 120, 80, 20});
    window.label(QStringLiteral("return"), QStringLiteral("+12.40%"), {10, 144, 80, 20});
    window.label(QStringLiteral("trades"), QStringLiteral("38"), {300, 144, 60, 20});
    auto* toast = new Notice(&window);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setGeometry(0, 130, 250, 60);
    const auto isNotice = [](const QWidget& widget) {
        return widget.objectName() == QLatin1String("toast");
    };
    const auto found = window.probe({.isNotice = isNotice});
    std::vector<QString> under;
    for (const auto& finding : found) {
        if (finding.kind == Kind::underNotice) {
            under.push_back(finding.text);
            EXPECT_EQ(finding.other, QStringLiteral("window/toast"));
        }
    }
    EXPECT_EQ(under, std::vector<QString>{QStringLiteral("+12.40%")}) << all(found);
    // Moved clear of the figures, it covers none.
    toast->move(0, 20);
    const auto clear = window.probe({.isNotice = isNotice});
    EXPECT_TRUE(std::none_of(clear.begin(), clear.end(), [](const auto& f) {
        return f.kind == Kind::underNotice;
    })) << all(clear);
}

// A table whose header hides a column it always shows (the watchlist's last price), or whose
// last columns lie past its end behind a sideways scroll bar.
TEST(LayoutProbe, FindsAColumnAlwaysShownThatIsDroppedOrScrolledAway) {
    Window window;
    window.resize(400, 200);
    QStandardItemModel model(2, 4);
    model.setHorizontalHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Spark"),
                                     QStringLiteral("Last"), QStringLiteral("Chg%")});
    auto* table = new QTableView(&window);
    table->setObjectName(QStringLiteral("watchlist"));
    table->setModel(&model);
    table->setGeometry(0, 0, 400, 200);
    table->verticalHeader()->hide();
    for (int column = 0; column < 4; ++column) {
        table->horizontalHeader()->resizeSection(column, 80);
    }
    table->horizontalHeader()->setSectionHidden(2, true);
    const auto kept = [](const QHeaderView& header) {
        return header.orientation() == Qt::Horizontal ? std::vector<int>{0, 2, 3}
                                                      : std::vector<int>{};
    };
    const auto found = window.probe({.keptColumns = kept});
    ASSERT_EQ(kindsOf(found), std::vector<Kind>{Kind::dropped}) << all(found);
    EXPECT_EQ(found[0].text, QStringLiteral("Last"));
    // Shown, but past the end of a narrower table.
    table->horizontalHeader()->setSectionHidden(2, false);
    table->horizontalHeader()->setSectionHidden(1, true);
    table->horizontalHeader()->resizeSection(0, 340);
    const auto scrolled = window.probe({.keptColumns = kept});
    std::vector<QString> names;
    for (const auto& finding : scrolled) {
        EXPECT_EQ(finding.kind, Kind::dropped) << finding.describe();
        names.push_back(finding.text);
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Last"), QStringLiteral("Chg%")}))
        << all(scrolled);
    // Fitted to the table, every kept column shows; the optional one may go.
    table->horizontalHeader()->resizeSection(0, 100);
    const auto fitted = window.probe({.keptColumns = kept});
    EXPECT_TRUE(fitted.empty()) << all(fitted);
}

// A header that sets its labels where it is told: on one line, or on two lines (the second
// under the first), whatever room its sections and its height give them.
// Rows that take their font from the layout they are built in and do not give it back: after
// the phone's larger text and back, one row keeps the larger size and the rows below it move.
class Rows : public QWidget {
  public:
    // `restores`: whether the larger text is taken back when leaving the phone's width.
    Rows(bool restores, QWidget* parent) : QWidget(parent), restores_(restores) {
        auto* column = new QVBoxLayout(this);
        for (const char* name : {"Mode", "Theme", "Language"}) {
            auto* label = new QLabel(QString::fromLatin1(name), this);
            label->setObjectName(QString::fromLatin1(name));
            column->addWidget(label);
            labels_.push_back(label);
        }
        column->addStretch(1);
        lay(false);
    }
    void lay(bool phone) {
        for (QLabel* label : labels_) {
            if (phone || restores_ || !laid_ || label != labels_.front()) {
                QFont font = label->font();
                font.setPixelSize(phone ? 15 : 13);
                label->setFont(font);
            }
        }
        laid_ = true;
    }

  private:
    bool restores_;
    bool laid_ = false;
    std::vector<QLabel*> labels_;
};

TEST(LayoutProbe, FindsTextsAWidthRoundTripLeavesOtherwiseThanAFreshStart) {
    for (const bool restores : {false, true}) {
        Window window;
        auto* rows = new Rows(restores, &window);
        rows->setGeometry(0, 0, 400, 200);
        window.show();
        drainEvents();
        const LayoutProbe probe;
        const auto fresh = probe.texts(window);
        rows->lay(true);
        drainEvents();
        rows->lay(false);
        drainEvents();
        const auto back = probe.texts(window);
        const auto found = LayoutProbe::unrestored(fresh, back, true);
        if (restores) {
            EXPECT_TRUE(found.empty()) << all(found);
            continue;
        }
        std::vector<QString> texts;
        for (const auto& finding : found) {
            EXPECT_EQ(finding.kind, Kind::unrestored);
            texts.push_back(finding.text);
        }
        // The row that kept its size, and those its size moved.
        EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Mode"), QStringLiteral("Theme"),
                                               QStringLiteral("Language")}))
            << all(found);
        // Sizes alone: only the row that kept the larger text.
        const auto sizes = LayoutProbe::unrestored(fresh, back, false);
        ASSERT_EQ(sizes.size(), 1U) << all(sizes);
        EXPECT_EQ(sizes[0].text, QStringLiteral("Mode"));
    }
}

// A button that paints its icon at its start, in its direction, and its label `gap` px past it.
class SetApartButton : public QPushButton {
  public:
    SetApartButton(const QString& text, int gap) : QPushButton(text), gap_(gap) {
        QPixmap square(16, 16);
        square.fill(Qt::white);
        setIcon(QIcon(square));
        setIconSize(QSize(16, 16));
        setFixedSize(160, 32);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const bool rightToLeft = isRightToLeft();
        const QRect square(rightToLeft ? width() - 8 - 16 : 8, 8, 16, 16);
        painter.drawPixmap(square, icon().pixmap(iconSize()));
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int x = rightToLeft ? square.left() - gap_ - textWidth : square.right() + 1 + gap_;
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

  private:
    int gap_;
};

// The tours' check of an icon beside its label finds a label set against its icon in either
// direction, and lets one set the style's 4 px from it be.
TEST(LayoutProbe, TheToursFindALabelTouchingItsIconInEitherDirection) {
    const struct {
        Qt::LayoutDirection direction;
        int gap;
        bool touching;
    } cases[] = {
        {Qt::LeftToRight, 0, true},
        {Qt::RightToLeft, 0, true},
        {Qt::LeftToRight, 4, false},
        {Qt::RightToLeft, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.direction == Qt::RightToLeft ? "right to left" : "left to right") + ", " +
            std::to_string(c.gap) + " px");
        QWidget window;
        auto* button = new SetApartButton(QStringLiteral("Hold"), c.gap);
        button->setLayoutDirection(c.direction);
        (new QVBoxLayout(&window))->addWidget(button);
        window.resize(200, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const std::vector<std::string> found =
            app::shell::layout_tour::iconsApartFromTheirLabels(window);
        const bool touching = std::any_of(found.begin(), found.end(), [](const std::string& line) {
            return line.rfind("touching: ", 0) == 0;
        });
        EXPECT_EQ(touching, c.touching) << (found.empty() ? std::string() : found.front());
    }
}

}  // namespace
}  // namespace pm::test
