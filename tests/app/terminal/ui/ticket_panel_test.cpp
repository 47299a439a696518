// The ticket view: its layout, the header, quote row, kind tabs and price block, and the units
// section; presenters by table, widgets offscreen over a desk on the fake exchange.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/ticket/ticket_presenter.h"
#include "app/terminal/ui/ticket/ticket_submit_block.h"
#include "app/terminal/ui/window_context.h"
#include "support/layout_probe.h"
#include "ticket_view_fixture.h"

namespace pm::test {
namespace {

using app::i18n::Fmt;
using app::terminal::trading::TicketOrderKind;
using app::terminal::ui::QuoteHalf;
using app::terminal::ui::UnitsInput;
using app::terminal::ui::unitsOf;
using broker::OrderSide;

// --- Units presenter -------------------------------------------------------------------------

TEST(TicketUnitsPresenter, PresetsAndSliderAgainstTheLargestOrder) {
    // Each row is one account state passed to unitsOf, and the view it returns is compared whole:
    // presets, slider position, text and tooltip. The presenter needs no widgets, desk or account
    // for this.
    const Fmt& fmt = Fmt::current();
    const struct {
        const char* name;
        // An empty maximum and a maximum of 0 differ. With no margin data the presets stay on,
        // since nothing is known to forbid them; with 0 they are all off. The slider cannot be
        // used in either case.
        std::optional<std::int64_t> max;
        std::int64_t qty;
        std::vector<bool> enabled;  // 1, 5, 25, 100, 500, 1000
        bool usable;
        // The slider stands at the quantity's share of the maximum in percent: 3 of 30 is 10. 45
        // of 30 would be 150 and is held at 100, in the text too.
        int position;
        QString text;
        QString tooltip;
    } rows[] = {
        {"largest order 30",
         30,
         3,
         {true, true, true, false, false, false},
         true,
         10,
         "10% of max 30",
         "Share of the largest order the available margin (3,000) pays for"},
        {"above the largest order",
         30,
         45,
         {true, true, true, false, false, false},
         true,
         100,
         "100% of max 30",
         "Share of the largest order the available margin (3,000) pays for"},
        {"no room",
         0,
         1,
         {false, false, false, false, false, false},
         false,
         0,
         "No margin",
         "No room for another order on this side"},
        {"no margin data",
         std::nullopt,
         1,
         {true, true, true, true, true, true},
         false,
         0,
         "No margin",
         "No room for another order on this side"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto view =
            unitsOf(UnitsInput{.qty = row.qty, .maxQty = row.max, .freeMargin = 3000.0}, fmt);
        // Stops here on a wrong count, as the loop below indexes six presets.
        ASSERT_EQ(view.presets.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const auto& preset = view.presets[i];
            EXPECT_EQ(preset.enabled, row.enabled[i]) << preset.qty;
            // A disabled preset gives its reason in place of its size; an enabled one names its
            // size, with a singular for 1.
            EXPECT_EQ(preset.tooltip, !row.enabled[i] ? QString("More than the margin allows")
                                      : preset.qty == 1
                                          ? QString("1 contract")
                                          : QString("%1 contracts").arg(fmt.number(preset.qty, 0)))
                << preset.qty;
        }
        // The button shows 1000 in the compact form, while its tooltip spells the number out.
        EXPECT_EQ(view.presets[5].text, fmt.compact(1000));
        EXPECT_EQ(view.presets[2].text, "25");
        EXPECT_EQ(view.sliderUsable, row.usable);
        EXPECT_EQ(view.sliderValue, row.position);
        EXPECT_EQ(view.sliderText, row.text);
        EXPECT_EQ(view.sliderTooltip, row.tooltip);
    }
    // The limit of 50 lies above the maximum of 30, yet the tooltip still mentions it: the clause
    // depends on a limit being given.
    const auto limited =
        unitsOf(UnitsInput{.qty = 1, .maxQty = 30, .freeMargin = 3000.0, .positionLimit = 50}, fmt);
    EXPECT_EQ(limited.sliderTooltip,
              "Share of the largest order the available margin (3,000) pays for, within the "
              "50-contract position limit");
}

TEST(TicketUnitsPresenter, SliderQuantityIsRoundedAndHeldToTheLargestOrder) {
    using app::terminal::ui::sliderQty;
    // Takes the largest order and the slider's percentage. The share is rounded, then raised to at
    // least one contract, so the far left of the slider still gives an order that can be sent.
    EXPECT_EQ(sliderQty(40, 1), 1) << "round(0.4) is 0, raised to 1";
    EXPECT_EQ(sliderQty(40, 100), 40);
    // 50 percent of 40 is 20 exactly, with nothing to round.
    EXPECT_EQ(sliderQty(40, 50), 20);
    EXPECT_EQ(sliderQty(30, 0), 1);
    EXPECT_EQ(sliderQty(3, 50), 2) << "1.5 rounds away from zero";
}

TEST(TicketUnitsPresenter, CardAndRisk) {
    const Fmt& fmt = Fmt::current();
    // The loss at the stop is 2 contracts x 20 ticks x 0.25 = 10. The fees count both sides, 2 x 2
    // x 1.5 = 6, and are part of the 16 shown.
    const auto risky = unitsOf(UnitsInput{.qty = 2,
                                          .hasPrice = true,
                                          .entryPrice = 100.0,
                                          .feePerSide = 1.5,
                                          .stopLossOn = true,
                                          .slTicks = 20,
                                          .tick = 0.25},
                               fmt);
    // The risk is optional, so its presence is settled before it is read.
    ASSERT_TRUE(risky.risk.has_value());
    EXPECT_DOUBLE_EQ(*risky.risk, 16.0);
    EXPECT_DOUBLE_EQ(risky.roundTripFees, 6.0);
    EXPECT_FALSE(risky.noStop);
    EXPECT_EQ(risky.riskText,
              "Loss at the stop ≈ " + fmt.zld(16.0) + " (incl. " + fmt.zld(6.0) + " fees)");
    EXPECT_EQ(risky.marginRequired, "—") << "no initial margin";
    EXPECT_EQ(risky.availableMargin, "—") << "no account";

    // Value and margin come from different figures: 3 x 101.5 = 304.5 from the entry price, and 3
    // x 40 = 120 from the initial margin. No stop loss is set, so the risk text turns into the
    // warning.
    const auto value = unitsOf(UnitsInput{.qty = 3,
                                          .freeMargin = 2500.0,
                                          .hasPrice = true,
                                          .entryPrice = 101.5,
                                          .initialMargin = 40.0},
                               fmt);
    EXPECT_EQ(value.tradeValue, fmt.zld(304.5)) << "the multiplier is not applied";
    EXPECT_TRUE(value.tradeValue.contains("304.50"));
    EXPECT_EQ(value.marginRequired, fmt.zld(120.0));
    EXPECT_EQ(value.availableMargin, fmt.zld(2500.0));
    EXPECT_TRUE(value.noStop);
    EXPECT_EQ(value.riskText, "No stop loss: the loss is not capped");
    // Without hasPrice the quantity alone gives no value, and the card shows a dash instead of
    // zero.
    EXPECT_EQ(unitsOf(UnitsInput{.qty = 3}, fmt).tradeValue, "—") << "without a price";
}

// --- The view --------------------------------------------------------------------------------

class TicketPanelView : public TicketViewTest {
  protected:
    // The ticket open at 100 with 3,000 ZLD of free margin: 30 contracts at 100.
    void openWithMarginForThirty() {
        // The largest order is counted by this margin per contract, not by the price: 3,000 / 100
        // is 30, whereas the ask of 100.1 would allow only 29.
        listed[0].initialMargin = 100.0;
        open();
        quote(100.0, 99.9, 100.1);
        panel();
        auto account = accountWire();
        account.marginUsed = 7000.0;
        send(frame(account));
        drawFrame();
    }
    // The language as the settings change it, the window's direction with it.
    // The risk line with a stop loss, in narrower columns too, where it wraps at every point
    // its words allow, read as it paints: each unit stands on the line of its amount, right after
    // it, and the approximation on the line of its figure ("…(כולל 0.80" over "ZLD עמלות)"
    // parted them in Hebrew).
    void expectTheLossAtTheStopKeepsItsFiguresWhole() {
        // The risk line names an amount only with a stop loss on, so it is turned on for the sweep
        // and off again at the end. The next language then starts from the same state.
        model().setStopLossOn(true);
        auto* risk = find<QLabel>("ticket-risk");
        // Tells whether a run of text ends with a digit once its outer spaces are gone, which
        // means an amount directly before the unit.
        const auto endsInFigure = [](const QString& run) {
            const QString kept = run.trimmed();
            return !kept.isEmpty() && kept.back().isDigit();
        };
        int mostLines = 0;
        // Narrows the label in steps of 3 pixels down to 100, so that the breaks move through the
        // text and many different wrappings are checked, not just the one at the docked width.
        for (int width = risk->width(); width >= 100; width -= 3) {
            risk->setFixedWidth(width);
            // The new width takes effect through the layout's events, so they must run before the
            // texts are read.
            drainEvents();
            std::vector<LayoutProbe::ShownText> runs;
            // The probe reports the texts of the whole window; the runs of the risk label are
            // picked by the end of their place name.
            for (const auto& text : LayoutProbe().texts(*window)) {
                if (text.where.endsWith(QLatin1String("ticket-risk"))) {
                    runs.push_back(text);
                }
            }
            ASSERT_FALSE(runs.empty());
            // Runs of one line in fonts of other scripts stand a little higher or lower.
            const auto sameLine = [](const QRectF& a, const QRectF& b) {
                // Two runs share a line when their centres are closer than half the smaller
                // height. With heights of 16 and 20, centres 3 apart are one line and centres 18
                // apart are two.
                return std::abs(a.center().y() - b.center().y()) <
                       std::min(a.height(), b.height()) / 2;
            };
            // Keeps one rectangle for each distinct line, the first run met on it, so the size of
            // this list is the number of lines.
            std::vector<QRectF> lines;
            for (const auto& run : runs) {
                if (std::none_of(lines.begin(), lines.end(),
                                 [&](const QRectF& line) { return sameLine(line, run.rect); })) {
                    lines.push_back(run.rect);
                }
            }
            mostLines = std::max(mostLines, static_cast<int>(lines.size()));
            // Looks for another run on the same line that passes the given test. The run itself is
            // left out by its address, which holds because the vector no longer changes at this
            // point.
            const auto besideOnItsLine = [&](const LayoutProbe::ShownText& run, auto test) {
                return std::any_of(runs.begin(), runs.end(), [&](const auto& other) {
                    return &other != &run && sameLine(other.rect, run.rect) && test(other);
                });
            };
            for (const auto& run : runs) {
                // The unit may share a run with its amount or start a run of its own. In the first
                // case the text before it must end in a digit. In the second, a run ending in a
                // digit must stand on the same line, with its right edge within 8 pixels of the
                // unit's left edge. The figure is looked for on the left in right-to-left
                // languages too, because amount and unit keep their left-to-right order.
                if (run.text.contains(u"ZLD")) {
                    const QString before = run.text.left(run.text.indexOf(u"ZLD"));
                    EXPECT_TRUE(endsInFigure(before) ||
                                besideOnItsLine(run,
                                                [&](const auto& o) {
                                                    return endsInFigure(o.text) &&
                                                           std::abs(o.rect.right() -
                                                                    run.rect.left()) < 8;
                                                }))
                        << "at " << width << " px \"" << run.text.toStdString()
                        << "\" stands apart from its amount";
                }
                // A run that ends in the sign has its figure in another run. That one need only
                // hold a digit somewhere and stand on the same line; no distance is asked for
                // here.
                if (run.text.trimmed().endsWith(u'≈')) {
                    EXPECT_TRUE(besideOnItsLine(run,
                                                [&](const auto& o) {
                                                    return std::any_of(
                                                        o.text.begin(), o.text.end(),
                                                        [](QChar c) { return c.isDigit(); });
                                                }))
                        << "at " << width << " px the approximation ends its line";
                }
            }
        }
        // Without this the checks above could pass on a line that did not wrap at all.
        EXPECT_GE(mostLines, 3) << "the line wraps in the narrower columns";
        // setFixedWidth set both limits, so both are put back to Qt's defaults and the layout
        // sizes the label again.
        risk->setMinimumWidth(0);
        risk->setMaximumWidth(QWIDGETSIZE_MAX);
        model().setStopLossOn(false);
        drainEvents();
    }

    // Switches the language of the running window. The locale, the formatter and the direction are
    // changed first and the LanguageChange event is sent last, so widgets that rebuild their texts
    // on it already read the new settings. The locale settings and the current formatter are
    // shared by the whole process, which is why tests using this end by going back to English. The
    // default direction is left to right, so that last call turns the window back as well.
    void speak(app::i18n::AppLocale locale, bool rightToLeft = false) {
        runTask(app::i18n::LocaleSettings::instance().setLocale(locale));
        Fmt::setCurrent(Fmt::forLocale(locale));
        app::terminal::WindowContext::followDirection(*window, rightToLeft);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
        drainEvents();
    }
};

TEST_F(TicketPanelView, DockedLayoutKeepsTheSubmitBlockBelowTheScrollingPart) {
    open();
    quote(100.0, 99.9, 100.1);
    auto& panel = this->panel();
    EXPECT_EQ(panel.width(), 300);
    const QRect scroll = panel.scrollArea()->geometry();
    // The submit block's corner is mapped into the panel, so its rectangle can be compared with
    // the scroll area's in one coordinate system.
    const QRect submit(panel.submitBlock()->mapTo(&panel, QPoint(0, 0)),
                       panel.submitBlock()->size());
    // The block starts below the last row of the scroll area, so it stays in view wherever the
    // ticket is scrolled.
    EXPECT_GT(submit.top(), scroll.bottom());
    EXPECT_GE(panel.height() - submit.bottom(), 1);
    // These controls must exist as soon as the panel is built, whatever their visibility.
    for (const char* key :
         {"ticket-sell", "ticket-buy", "ticket-kind-limit", "ticket-price", "ticket-qty",
          "ticket-tp-price", "ticket-auto-trail", "ticket-reverse", "ticket-flatten"}) {
        EXPECT_NE(find(key), nullptr);
    }
    EXPECT_EQ(find("ticket-kind-limit")->height(), 30);
    EXPECT_EQ(find("ticket-price")->height(), 34);
    EXPECT_EQ(find("ticket-at-touch")->width(), 46);
    EXPECT_GE(find("ticket-sell")->height(), 54);

    // The panel's ground and its leading border line.
    const QImage image = panel.grab().toImage();
    const auto& theme = context->theme();
    // Column 0 is the border line, and column 4 is already past it and shows the panel's own
    // colour.
    EXPECT_EQ(image.pixelColor(0, 4), app::terminal::argb(theme.chrome.border));
    EXPECT_EQ(image.pixelColor(4, 4), app::terminal::argb(theme.panel()));
}

// Nothing of the docked ticket lies beyond its 300 points at the largest text size (14 px x 1.25),
// with a six-figure margin in the card and the column short enough for the scroll bar: the
// scrolling part is as wide as its view and every control inside fits.
TEST_F(TicketPanelView, DockedContentFitsTheColumnsWidth) {
    listed[0].initialMargin = 800.0;
    open();
    quote(74.52, 74.51, 74.53);
    auto& panel = this->panel();
    auto account = accountWire();
    account.cash = 100'000.0;
    account.equity = 100'000.0;
    send(frame(account));
    QFont font = window->font();
    // 14 x 1.25 is 17.5, rounded up to whole pixels.
    font.setPixelSize(18);
    window->setFont(font);
    window->resize(300, 420);
    drawFrame();
    // These two checks make sure the hard case is really on screen: a visible scroll bar, which
    // takes width from the content, and the long amount in the card.
    ASSERT_TRUE(panel.scrollArea()->verticalScrollBar()->isVisible());
    ASSERT_EQ(find<QLabel>("ticket-available-margin")->text(), "100,000.00 ZLD");

    EXPECT_LE(panel.scrollArea()->widget()->width(), panel.scrollArea()->viewport()->width());
    for (const QWidget* child : panel.findChildren<QWidget*>()) {
        // Hidden controls have no place in the layout to check, and widgets without a name could
        // not be told apart in a failure.
        if (!child->isVisibleTo(&panel) || child->objectName().isEmpty()) {
            continue;
        }
        const QRect inPanel(child->mapTo(&panel, QPoint(0, 0)), child->size());
        // QRect counts its right edge as the last column inside, so in a panel 300 wide it may be
        // 299 at most.
        EXPECT_LE(inPanel.right(), panel.width() - 1) << child->objectName().toStdString();
    }
}

TEST_F(TicketPanelView, SheetControlsAreTouchSized) {
    open();
    quote(100.0, 99.9, 100.1);
    // The sheet uses the same controls as the docked ticket in larger sizes: kind tabs of 44
    // instead of 30, a price field of 44 instead of 34, and an at-touch button of 56 instead of
    // 46.
    panel(TicketFit::sheet);
    EXPECT_EQ(find("ticket-kind-market")->height(), 44);
    EXPECT_EQ(find("ticket-price")->height(), 44);
    EXPECT_EQ(find("ticket-at-touch")->width(), 56);
    auto* down = find<QToolButton>("ticket-qty-down");
    auto* up = find<QToolButton>("ticket-qty-up");
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    // One contract is the smallest quantity, so the down button is off until the up button has
    // raised it.
    EXPECT_FALSE(down->isEnabled()) << "one contract";
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(model().qty(), 2);
    EXPECT_TRUE(down->isEnabled());
    // The buttons change the model, and the field is written from it.
    EXPECT_EQ(find<QLineEdit>("ticket-qty")->text(), "2");
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(model().qty(), 1);
}

TEST_F(TicketPanelView, WithoutAPriceTheQuoteIsInertAndAtTouchReportsTheMissingQuote) {
    open();
    // No quote is sent before this, so the whole ticket is built without a price.
    panel();
    ASSERT_FALSE(model().hasPrice());
    auto* sell = find<QuoteHalf>("ticket-sell");
    auto* buy = find<QuoteHalf>("ticket-buy");
    EXPECT_EQ(sell->look().value, "—");
    EXPECT_EQ(buy->look().value, "—");
    EXPECT_FALSE(sell->isEnabled());
    // Sell is tapped because the ticket starts on buy: a tap that got through would show as a
    // change of side.
    QTest::mouseClick(sell, Qt::LeftButton);
    EXPECT_EQ(model().side(), OrderSide::buy) << "a half without a price ignores taps";
    EXPECT_EQ(find<QLabel>("ticket-spread")->text(), "—");
    EXPECT_FALSE(find("ticket-resync")->isEnabled());

    auto* atTouch = find<QPushButton>("ticket-at-touch");
    EXPECT_TRUE(atTouch->isVisible());
    // Unlike the quote halves, this button stays enabled without a quote. The tap then leaves
    // at-touch off and explains itself in a toast, where a disabled button would say nothing.
    EXPECT_TRUE(atTouch->isEnabled());
    QTest::mouseClick(atTouch, Qt::LeftButton);
    EXPECT_FALSE(model().atTouch());
    auto* toast = context->overlays().currentToast();
    ASSERT_NE(toast, nullptr) << "the missing quote is reported";
    EXPECT_FALSE(toast->text().isEmpty());

    // A market order has no price to type, so a read-only box shows the price, and the source
    // label is shown where the at-touch button is hidden.
    QTest::mouseClick(find("ticket-kind-market"), Qt::LeftButton);
    auto* box = find<QLabel>("ticket-market-price");
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "—");
    EXPECT_EQ(box->toolTip(), "Market orders take the touch");
    EXPECT_FALSE(find("ticket-at-touch")->isVisible());
    EXPECT_TRUE(find("ticket-source")->isVisible());
}

TEST_F(TicketPanelView, HeaderShowsTheNameBadgeOnlyWhenItDiffers) {
    // The second contract gets a name unlike its symbol, while the first keeps the same text for
    // both; the badge is for the first case only.
    listed[1].name = "Gold Spot Contract";
    open();
    panel();
    auto* symbol = find<QLabel>("ticket-symbol");
    auto* badge = find<QLabel>("ticket-name");
    EXPECT_EQ(symbol->text(), "CLD");
    EXPECT_EQ(symbol->toolTip(), "Active symbol");
    auto* icon = find<app::terminal::SymbolIcon>("ticket-icon");
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->symbol(), "CLD");
    // Holds for the left-to-right window of this test; read from the right, the icon would stand
    // on the other side.
    EXPECT_LT(icon->geometry().right(), symbol->geometry().left()) << "the icon leads";
    EXPECT_FALSE(badge->isVisible()) << "the name equals the symbol";

    // The first ticket's window goes before the second one opens. The pointers found above die
    // with it, so the labels are looked up again below.
    window.reset();
    open(QStringLiteral("GLD"));
    panel();
    EXPECT_EQ(find<QLabel>("ticket-symbol")->text(), "GLD");
    auto* named = find<app::terminal::ui::ElidedLabel>("ticket-name");
    EXPECT_TRUE(named->isVisible());
    // The label may shorten what it paints, so the whole name is read from fullText.
    EXPECT_EQ(named->fullText(), "Gold Spot Contract");
}

TEST_F(TicketPanelView, WithoutAContractTheHeaderShowsADash) {
    // With nothing listed, the symbol asked for finds no contract, and the header falls back to a
    // dash without badge or icon.
    listed = {};
    open(QStringLiteral("NONE"));
    panel();
    EXPECT_EQ(find<QLabel>("ticket-symbol")->text(), "—");
    EXPECT_FALSE(find("ticket-name")->isVisible());
    EXPECT_FALSE(find("ticket-icon")->isVisible());
}

// The 46-point at-touch button fits its label in every direction, and a section header keeps its
// title and chevron apart when the window reads right to left.
TEST_F(TicketPanelView, NarrowControlsKeepTheirLabelsAndChevrons) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    // The at-touch button belongs to limit orders, so the kind is set here instead of relying on
    // the starting one.
    model().setOrderType(TicketOrderKind::limit);
    drawFrame();
    auto* atTouch = find<QPushButton>("ticket-at-touch");
    ASSERT_TRUE(atTouch->isVisible());
    // Measures the label as one line and asks for 4 pixels to spare, so within the docked width of
    // 46 it may take 42.
    const int textWidth = atTouch->fontMetrics().horizontalAdvance(atTouch->text());
    EXPECT_LE(textWidth + 4, atTouch->width()) << atTouch->text().toStdString();

    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        window->setLayoutDirection(direction);
        drawFrame();
        auto* header = window->findChild<app::terminal::ui::SectionHeader*>();
        ASSERT_NE(header, nullptr);
        const QImage image = header->grab().toImage();
        // Columns with ink: the chevron's 16 points at the trailing end stay apart from the
        // title by an empty gap.
        const int ground = qGray(image.pixel(image.width() / 2, 0));
        const auto inked = [&](int x) {
            for (int y = 0; y < image.height(); ++y) {
                // A difference of more than 40 grey levels counts as ink, so faint smoothing at
                // the edges of letters does not.
                if (std::abs(qGray(image.pixel(x, y)) - ground) > 40) {
                    return true;
                }
            }
            return false;
        };
        const bool rtl = direction == Qt::RightToLeft;
        // The middle of the chevron's 16 columns at the trailing end. In a header 300 wide that is
        // column 291; read right to left it is column 8.
        const int chevronMid = rtl ? 8 : image.width() - 9;
        EXPECT_TRUE(inked(chevronMid)) << "chevron drawn";
        // The search covers 16 columns where the chevron ends and the title may begin: 270 to 285
        // in a header 300 wide, or 14 to 29 from right to left. One empty column is enough.
        const int gapStart = rtl ? 14 : image.width() - 30;
        bool gap = false;
        for (int x = gapStart; x < gapStart + 16 && !gap; ++x) {
            gap = !inked(x);
        }
        EXPECT_TRUE(gap) << "title and chevron do not meet";
    }
}

// The at-touch label that takes two lines breaks where its language lets a line end: "売気配で"
// is one word, never "売気" / "配で"; a label of one word stays on one line.
TEST_F(TicketPanelView, TheAtTouchLabelBreaksOnlyBetweenWords) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    model().setOrderType(TicketOrderKind::limit);
    for (const auto locale :
         {app::i18n::AppLocale::ja, app::i18n::AppLocale::zhHans, app::i18n::AppLocale::ko,
          app::i18n::AppLocale::de, app::i18n::AppLocale::fi}) {
        SCOPED_TRACE(app::i18n::languageTag(locale).toStdString());
        speak(locale);
        drawFrame();
        auto* atTouch = find<QPushButton>("ticket-at-touch");
        ASSERT_TRUE(atTouch->isVisible());
        // The accessible name carries the label without a line break, while the button's text may
        // hold one. Comparing the two shows where the label was split.
        const QString label = atTouch->accessibleName();
        const QStringList lines = atTouch->text().split(u'\n');
        ASSERT_LE(lines.size(), 2) << atTouch->text().toStdString();
        if (lines.size() == 2) {
            // The list holds the offsets at which the language allows a break. One of them must
            // cut the label into exactly the two lines shown; trimming drops a space that stood at
            // the break.
            const std::vector<qsizetype> breaks = app::i18n::lineBreaks(label, locale);
            EXPECT_TRUE(std::any_of(breaks.begin(), breaks.end(), [&](qsizetype at) {
                return label.left(at).trimmed() == lines[0] && label.mid(at).trimmed() == lines[1];
            })) << atTouch->text().toStdString();
        } else {
            // A label that was not split must reach the button unchanged.
            EXPECT_EQ(atTouch->text(), label);
        }
    }
    speak(app::i18n::AppLocale::en);
}

TEST_F(TicketPanelView, QuoteHalvesChooseTheSideAndShowIt) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    auto* sell = find<QuoteHalf>("ticket-sell");
    auto* buy = find<QuoteHalf>("ticket-buy");
    EXPECT_EQ(sell->look().value, "99.90");
    EXPECT_EQ(buy->look().value, "100.10");
    EXPECT_EQ(sell->toolTip(), "Sell at the bid");
    EXPECT_EQ(find<QLabel>("ticket-spread")->text(), "0.20");
    const auto& theme = context->theme();
    const QColor buyColor = app::terminal::argb(theme.ask());
    const QColor sellColor = app::terminal::argb(theme.bid());
    // Samples one pixel 6 columns in from the left at half height, to read the fill of a half
    // rather than its text.
    auto fillOf = [](QWidget* half) {
        const QImage image = half->grab().toImage();
        return image.pixelColor(6, image.height() / 2);
    };
    EXPECT_EQ(fillOf(buy), buyColor) << "the chosen half is filled";
    EXPECT_NE(fillOf(sell), sellColor) << "the other is only tinted";

    auto* atTouch = find<QPushButton>("ticket-at-touch");
    EXPECT_EQ(atTouch->text(), "At ask");
    EXPECT_EQ(atTouch->toolTip(), "Limit at the live ask: fills at once, and stays a limit");
    // A tap on a half changes the side, and the rest follows from it: the limit price moves from
    // the ask to the bid, and the at-touch button changes its label.
    QTest::mouseClick(sell, Qt::LeftButton);
    EXPECT_EQ(model().side(), OrderSide::sell);
    EXPECT_EQ(find<QLineEdit>("ticket-price")->text(), "99.90");
    EXPECT_EQ(atTouch->text(), "At bid");
    EXPECT_EQ(fillOf(sell), sellColor);
    EXPECT_NE(fillOf(buy), buyColor);
}

TEST_F(TicketPanelView, TappingTheChosenKindAgainReseedsATypedPrice) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    auto* field = find<QLineEdit>("ticket-price");
    // A typed price is kept as typed, so the model holds 101.5 and not 101.50.
    typeInto(field, "101.5");
    EXPECT_EQ(model().priceText(), "101.5");
    // Limit is already chosen, so the tap changes no kind. It drops the typed price and takes the
    // ask again, formatted to the tick.
    QTest::mouseClick(find("ticket-kind-limit"), Qt::LeftButton);
    EXPECT_EQ(model().priceText(), "100.10");
    EXPECT_EQ(field->text(), "100.10");
    EXPECT_EQ(field->toolTip(), "Limit price");

    QTest::mouseClick(find("ticket-kind-stop"), Qt::LeftButton);
    EXPECT_EQ(model().kind(), TicketOrderKind::stop);
    EXPECT_EQ(field->toolTip(), "Stop price");
    auto* source = find<QLabel>("ticket-source");
    EXPECT_TRUE(source->isVisible());
    // A stop order cannot be at touch; in place of the button, a label names the quote the price
    // comes from, the ask for a buy.
    EXPECT_EQ(source->text(), "Ask");
    EXPECT_FALSE(find("ticket-at-touch")->isVisible());
}

TEST_F(TicketPanelView, TheTouchRewritingThePriceDoesNotEndAtTouch) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    auto* atTouch = find<QPushButton>("ticket-at-touch");
    // At touch ties the price to the live quote. The field is then changed by the model as well as
    // by the user, and only the user's change may end the mode.
    QTest::mouseClick(atTouch, Qt::LeftButton);
    ASSERT_TRUE(model().atTouch());
    EXPECT_TRUE(atTouch->styleSheet().contains("background-color")) << "filled while on";
    // The ask moves from 100.10 to 100.30, and the field must follow it without the mode taking
    // that for typing.
    quote(100.2, 100.1, 100.3);
    EXPECT_EQ(find<QLineEdit>("ticket-price")->text(), "100.30");
    EXPECT_TRUE(model().atTouch()) << "the model's own rewrite is no user edit";
    typeInto(find<QLineEdit>("ticket-price"), "100.25");
    EXPECT_FALSE(model().atTouch()) << "typing ends it";
    EXPECT_FALSE(atTouch->styleSheet().contains("background-color"));

    // Re-sync takes the touch of the side again.
    QTest::mouseClick(find("ticket-resync"), Qt::LeftButton);
    EXPECT_EQ(find<QLineEdit>("ticket-price")->text(), "100.30");
}

TEST_F(TicketPanelView, TheQuoteRowFollowsTheSharedQuantity) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    // The quantity is set on the desk, outside the ticket. The quote row, the field and the submit
    // button's tooltip must all take it from there.
    desk->setQuickQty(7);
    EXPECT_EQ(find<QLabel>("ticket-quote-qty")->text(), "7");
    EXPECT_EQ(find<QLineEdit>("ticket-qty")->text(), "7");
    EXPECT_EQ(find<QPushButton>("ticket-submit")->toolTip(), "Submit Buy 7 CLD @ 100.10 LIMIT");
}

TEST_F(TicketPanelView, TypingTheQuantity) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    auto* field = find<QLineEdit>("ticket-qty");
    // The rows build on each other, as the quantity is not reset between them. "0" is raised to 1,
    // "2.5" is not taken as 2, and "abc" leaves the 1000 set by the row before it.
    const struct {
        const char* typed;
        std::int64_t qty;
    } rows[] = {{"4", 4}, {"0", 1}, {"2.5", 1}, {"1,000", 1000}, {"abc", 1000}};
    // The model may hold another quantity than the text shows, but the field is not rewritten
    // under the user's hands.
    for (const auto& row : rows) {
        pasteInto(field, row.typed);
        EXPECT_EQ(model().qty(), row.qty) << row.typed;
        EXPECT_EQ(field->text(), row.typed) << "the field keeps what was typed";
    }
}

TEST_F(TicketPanelView, PresetsSliderAndCardFollowTheAccount) {
    // Both are set on the listed contract before the ticket opens on it.
    listed[0].initialMargin = 100.0;
    listed[0].feePerSide = 1.5;
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    // Without an account every preset is offered and the slider rests.
    auto* slider = find<QSlider>("ticket-size");
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(find<QLabel>("ticket-size-text")->text(), "No margin");
    EXPECT_TRUE(find("ticket-qty-1000")->isEnabled());
    EXPECT_EQ(find<QLabel>("ticket-available-margin")->text(), "—");

    auto account = accountWire();
    account.marginUsed = 7000.0;  // 3,000 free: 30 contracts at 100
    send(frame(account));
    drawFrame();
    for (const char* key : {"ticket-qty-1", "ticket-qty-5", "ticket-qty-25"}) {
        EXPECT_TRUE(find(key)->isEnabled()) << key;
    }
    for (const char* key : {"ticket-qty-100", "ticket-qty-500", "ticket-qty-1000"}) {
        EXPECT_FALSE(find(key)->isEnabled()) << key;
        EXPECT_EQ(find(key)->toolTip(), "More than the margin allows");
    }
    EXPECT_TRUE(slider->isEnabled());
    // 3 of 30 puts the slider at 10. The card takes its value from the ask, 3 x 100.1 = 300.3, and
    // its margin from the contract, 3 x 100 = 300.
    typeInto(find<QLineEdit>("ticket-qty"), "3");
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(find<QLabel>("ticket-size-text")->text(), "10% of max 30");
    EXPECT_EQ(find<QLabel>("ticket-trade-value")->text(), Fmt::current().zld(300.3));
    EXPECT_EQ(find<QLabel>("ticket-margin-required")->text(), Fmt::current().zld(300.0));
    EXPECT_EQ(find<QLabel>("ticket-available-margin")->text(), Fmt::current().zld(3000.0));

    // The other direction: the slider sets the quantity, 100 percent of 30, and the field follows.
    slider->setValue(100);
    EXPECT_EQ(model().qty(), 30);
    EXPECT_EQ(find<QLineEdit>("ticket-qty")->text(), "30");
    QTest::mouseClick(find("ticket-qty-5"), Qt::LeftButton);
    EXPECT_EQ(model().qty(), 5);
    EXPECT_EQ(find<QLineEdit>("ticket-qty")->text(), "5");
    QTest::mouseClick(find("ticket-qty-100"), Qt::LeftButton);
    // The quantity stays at the 5 chosen just before, so a tap that got through would show as 100.
    EXPECT_EQ(model().qty(), 5) << "a disabled preset ignores taps";

    // The risk line, in the warning colour until a stop loss is attached; whole, on a second
    // line where it must.
    auto* risk = find<QLabel>("ticket-risk");
    EXPECT_EQ(risk->text(), "No stop loss: the loss is not capped");
    EXPECT_TRUE(risk->wordWrap());
    // The colour is read from the label's palette, so no pixels need to be sampled.
    EXPECT_EQ(risk->palette().color(QPalette::WindowText),
              app::terminal::argb(context->theme().chrome.warning));
    model().setStopLossOn(true);
    // Its text as written (its lines keep its figures with their units, on whatever line: the
    // layout's rule, not the text, keeps them).
    EXPECT_TRUE(risk->text().startsWith(u"Loss at the stop ≈ "));
    EXPECT_TRUE(risk->text().contains(u" ZLD (incl. "));
    // The tooltip repeats the whole text, which still reads in one piece when the label wraps.
    EXPECT_EQ(risk->toolTip(), risk->text());

    // A closed section shows only its header.
    QTest::mouseClick(find("ticket-units"), Qt::LeftButton);
    EXPECT_FALSE(model().unitsOpen());
    EXPECT_FALSE(find("ticket-qty")->isVisible());
    QTest::mouseClick(find("ticket-units"), Qt::LeftButton);
    EXPECT_TRUE(find("ticket-qty")->isVisible());
}

// Long translations read whole in the docked ticket: the share of the largest order goes under
// the slider (which keeps its room) where its box is too narrow, the at-touch button widens
// rather than setting its label below the smallest size, and each kind tab keeps its label
// inside its own width.
TEST_F(TicketPanelView, LongTranslationsTakeAnotherLineOrMoreRoomNeverASmallerFont) {
    openWithMarginForThirty();
    speak(app::i18n::AppLocale::fi);
    // 6 of 30 contracts puts the slider at 20 percent.
    typeInto(find<QLineEdit>("ticket-qty"), "6");
    drainEvents();
    auto* slider = find<QSlider>("ticket-size");
    auto* share = find<QLabel>("ticket-size-text");
    EXPECT_EQ(slider->value(), 20);
    // Both positions are mapped to the window, so they compare whatever their parents are. The
    // share's top must not lie above the slider's lower edge.
    EXPECT_GT(share->mapTo(window.get(), QPoint(0, 0)).y(),
              slider->mapTo(window.get(), QPoint(0, slider->height())).y() - 1)
        << "under the slider";
    EXPECT_GE(slider->width(), 100) << "the slider keeps its room";
    EXPECT_GE(share->width(), share->fontMetrics().horizontalAdvance(share->text()));
    // The price's source ("Myynti" for the ask) stands clear of its border.
    model().setOrderType(TicketOrderKind::stop);
    drainEvents();
    auto* source = find<QLabel>("ticket-source");
    ASSERT_TRUE(source->isVisible());
    const int word = source->fontMetrics().horizontalAdvance(source->text());
    // The label's inner width must hold the word, and its full width must leave at least 6 pixels
    // on each side.
    EXPECT_GE(source->contentsRect().width(), word) << source->text().toStdString();
    EXPECT_GE(source->width() - word, 2 * 6) << source->text().toStdString();

    speak(app::i18n::AppLocale::icelandic);
    model().setOrderType(TicketOrderKind::limit);
    drainEvents();
    auto* atTouch = find<QPushButton>("ticket-at-touch");
    ASSERT_TRUE(atTouch->isVisible());
    EXPECT_FALSE(atTouch->styleSheet().contains(QStringLiteral("font-size: 8px")));
    // A label on two lines is measured line by line, as the width of the whole text would count
    // both together.
    for (const QString& line : atTouch->text().split(QLatin1Char('\n'))) {
        EXPECT_LE(atTouch->fontMetrics().horizontalAdvance(line), atTouch->width())
            << line.toStdString();
    }

    speak(app::i18n::AppLocale::en);
}

// In Arabic the share of the largest order reads right to left with its figures in their places:
// the percentage (whose sign Arabic writes between two left-to-right marks) first, at the right,
// the words, then the maximum at the left; as measured where each character stands, and the probe
// finds nothing out of order. Hebrew's the same.
TEST_F(TicketPanelView, TheSizeRowReadsItsFiguresInOrderRightToLeft) {
    openWithMarginForThirty();
    // 3 of 30 gives figures that can be told apart in the text, 10 for the percentage and 30 for
    // the maximum.
    typeInto(find<QLineEdit>("ticket-qty"), "3");
    for (const auto locale : {app::i18n::AppLocale::ar, app::i18n::AppLocale::he}) {
        SCOPED_TRACE(app::i18n::languageTag(locale).toStdString());
        speak(locale, true);
        auto* share = find<QLabel>("ticket-size-text");
        // The probe gives each line's characters in reading order together with the x at which
        // they are painted. The order on screen can therefore be compared with the order in the
        // text.
        const auto lines = LayoutProbe().linesOf(*window, *share);
        ASSERT_EQ(lines.size(), 1u) << share->text().toStdString();
        const LayoutProbe::SetLine& line = lines[0];
        // Gives the x of the first character of a part, or -1 when the part is missing or has no
        // position.
        const auto at = [&](const QString& part) {
            const qsizetype i = line.text.indexOf(part);
            EXPECT_GE(i, 0) << part.toStdString();
            return i >= 0 ? line.x[static_cast<std::size_t>(i)].value_or(-1) : -1;
        };
        // Takes the two characters after the first space, which are the start of the words, so the
        // check needs no translated text.
        const QString words = line.text.mid(line.text.indexOf(u' ') + 1, 2);
        EXPECT_GT(at(QStringLiteral("10")), at(words)) << "the percentage first, at the right";
        EXPECT_GT(at(words), at(QStringLiteral("30"))) << "the maximum last, at the left";
        // The 3 must stand left of the 0: the line runs right to left, but digits within a number
        // do not.
        const qsizetype max = line.text.lastIndexOf(QStringLiteral("30"));
        EXPECT_LT(line.x[static_cast<std::size_t>(max)], line.x[static_cast<std::size_t>(max + 1)])
            << "a figure reads left to right";
        // Goes through the whole window, so a misplaced figure in another part of the ticket is
        // found here too.
        for (const auto& finding : LayoutProbe().in(*window)) {
            EXPECT_NE(finding.kind, LayoutProbe::Kind::reordered) << finding.describe();
        }
        // Runs inside the loop, so the wrapping of the risk line is checked in both languages
        // while the window still reads right to left.
        expectTheLossAtTheStopKeepsItsFiguresWhole();
    }
    speak(app::i18n::AppLocale::en);
}

TEST_F(TicketPanelView, TheSubmitBlockToastsTheTicketsErrorAndTheViewGoesBeforeItsModel) {
    open();
    quote(100.0, 99.9, 100.1);
    panel();
    // The trail is only in play with a stop loss, so both are turned on before the step is made
    // too small.
    model().setStopLossOn(true);
    model().setTrailOn(true);
    // The text goes straight into the model, past the field. A step of 0 is accepted while typing
    // and turned down on submit.
    model().typeTrailField(app::terminal::trading::TrailField::step, "0");
    QTest::mouseClick(find("ticket-submit"), Qt::LeftButton);
    ASSERT_NE(context->overlays().currentToast(), nullptr);
    EXPECT_EQ(context->overlays().currentToast()->text(),
              "Auto trail: the step must be at least one tick");
    window.reset();  // the parts stop listening before the model goes
    // The model still lives and passes on this quote. It must not reach a widget of the window
    // just destroyed, so a part still listening would show up here.
    quote(100.2, 100.1, 100.3);
}

}  // namespace
}  // namespace pm::test
