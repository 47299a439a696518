#include "app/terminal/ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"

namespace pm::app::terminal {
namespace {

using namespace std::chrono_literals;

TEST(ToastLayout, MarginsByWindowWidth) {
    struct Row {
        double width;
        double side;
        double bottom;
    };
    const Row rows[] = {
        {1000, 270, 36}, {400, 12, 12}, {840, 190, 36}, {839, 189.5, 12},
        {484, 12, 12},   {460, 12, 12}, {0, 12, 12},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toastMargins(row.width), (ToastMargins{row.side, row.bottom}))
            << "width " << row.width;
    }
}

TEST(ToastLayout, TextKindsAndDurations) {
    EXPECT_EQ(toastText("order placed"), "Order placed");
    EXPECT_EQ(toastText(""), "");
    EXPECT_EQ(toastText("éclair"), "Éclair");
    EXPECT_EQ(toastText("3 filled"), "3 filled");
    // U+10428 DESERET SMALL LETTER LONG I, one character of two UTF-16 units: U+10400.
    EXPECT_EQ(toastText(QString::fromUcs4(U"\U00010428x")), QString::fromUcs4(U"\U00010400x"));
    EXPECT_EQ(toastKindName(ToastKind::error), "ToastKind.error");
    EXPECT_EQ(toastKindName(ToastKind::success), "ToastKind.success");
    EXPECT_EQ(toastKindName(ToastKind::info), "ToastKind.info");
    EXPECT_EQ(toastDuration(ToastKind::error), 6s);
    EXPECT_EQ(toastDuration(ToastKind::success), 3s);
    EXPECT_EQ(toastDuration(ToastKind::info), 3s);

    const TerminalTheme& theme = TerminalTheme::builtInDark();
    EXPECT_EQ(toastColour(ToastKind::error, theme), theme.chart->down);
    EXPECT_EQ(toastColour(ToastKind::success, theme), theme.chart->up);
    EXPECT_EQ(toastColour(ToastKind::info, theme), theme.ask());
}

// A sheet that asks for a set size.
class HintedSheet final : public QWidget {
  public:
    QSize sizeHint() const override { return hint; }
    QSize hint;
};

// A window with its context on a fake clock, and some content in it.
class OverlayWindow : public ::testing::Test {
  protected:
    OverlayWindow() {
        window->resize(1000, 700);
        auto* column = new QVBoxLayout(window.get());
        content = new QLabel(QStringLiteral("content"), window.get());
        column->addWidget(content);
        context = &WindowContext::install(window.get(), {.timers = &clock});
        window->show();
    }

    Toast* current() const { return context->overlays().currentToast(); }

    // Shortcuts and focus need the window to be the active one.
    void activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* content = nullptr;
    WindowContext* context = nullptr;
};

TEST_F(OverlayWindow, ASecondToastReplacesTheFirstAndKeepsItsFullTime) {
    showToast(content, "first", ToastKind::info);
    QPointer<Toast> first = current();
    ASSERT_TRUE(first);
    clock.advance(2s);
    showToast(content, "second", ToastKind::success);
    QPointer<Toast> second = current();
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isLeaving());
    EXPECT_FALSE(second->isLeaving());

    // The first one's time would have ended here; the second has 3 s of its own.
    clock.advance(2900ms);
    EXPECT_EQ(current(), second);
    clock.advance(200ms);
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(second->isLeaving());
}

TEST_F(OverlayWindow, AnErrorToastStaysSixSecondsAndReplacesAPendingOne) {
    showToast(content, "first", ToastKind::error);
    clock.advance(5s);
    showToast(content, "order rejected", ToastKind::error);
    Toast* toast = current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Order rejected");
    clock.advance(5900ms);
    EXPECT_EQ(current(), toast);
    clock.advance(200ms);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(OverlayWindow, ToastFloatsAboveTheBottomAndFollowsTheWindow) {
    showToast(content, "order placed", ToastKind::success);
    Toast* toast = current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Order placed");
    EXPECT_EQ(toast->parentWidget(), window.get());
    QRect card = toast->cardGeometry();
    EXPECT_EQ(card.left(), 270);
    EXPECT_EQ(card.width(), 460);
    EXPECT_EQ(window->height() - (card.bottom() + 1), 36);

    window->resize(400, 700);
    card = toast->cardGeometry();
    EXPECT_EQ(card.left(), 12);
    EXPECT_EQ(card.width(), 376);
    EXPECT_EQ(window->height() - (card.bottom() + 1), 12);
    EXPECT_TRUE(context->isCompact());
}

// A fill's toast over the figures a trader reads at the page's foot stands above them, and
// above a legend marked over them; beside them it keeps its place.
TEST_F(OverlayWindow, AToastStandsAboveTheFiguresItWouldCover) {
    auto* figures = new QWidget(content);
    figures->setGeometry(200, window->height() - 60, 600, 50);
    keepClearOfNotices(*figures);
    auto* legend = new QWidget(content);
    legend->setGeometry(200, window->height() - 90, 300, 20);
    keepClearOfNotices(*legend);
    figures->show();
    legend->show();
    showToast(content, "Bought 2 CLD at 74.51", ToastKind::success);
    const QRect card = current()->cardGeometry();
    EXPECT_LT(card.bottom(), legend->mapTo(window.get(), QPoint(0, 0)).y());
    EXPECT_EQ(card.left(), 270);

    legend->hide();
    figures->setGeometry(0, window->height() - 60, 100, 50);
    showToast(content, "Sold 1 CLD at 74.50", ToastKind::success);
    EXPECT_EQ(window->height() - (current()->cardGeometry().bottom() + 1), 36);
}

// A toast and a snack bar never lie over each other: the one that comes later stands above the
// other (12 points apart) until that one goes, a toast fading out included, then it goes back
// to its own place; a toast that replaces another takes its place.
TEST_F(OverlayWindow, ASnackBarAndAToastNeverLieOverEachOther) {
    OverlayHost& overlays = context->overlays();
    const auto apart = [](const QRect& above, const QRect& below) {
        return above.bottom() + 12 < below.top();
    };
    const auto gone = [](const QPointer<Toast>& toast) {
        return QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return toast.isNull();
        });
    };
    // A rebalance's snack bar, then its fill's toast: the toast stands above the bar.
    SnackBar* bar = showSnackBar(overlays, QStringLiteral("Rebalanced: bought 6 SPX"));
    const QRect barAlone = bar->geometry();
    EXPECT_EQ(window->height() - (barAlone.bottom() + 1), 12);
    showToast(content, "Bot: bought 6 SPX at 4,777.08", ToastKind::success);
    QPointer<Toast> first = current();
    EXPECT_TRUE(apart(first->cardGeometry(), bar->geometry()));
    EXPECT_EQ(bar->geometry(), barAlone) << "the earlier one keeps its place";
    // Another fill replaces the toast, in its place above the bar.
    showToast(content, "Bot: bought 2 NDQ at 16,800.00", ToastKind::success);
    QPointer<Toast> second = current();
    EXPECT_EQ(second->cardGeometry(), first->cardGeometry());
    ASSERT_TRUE(gone(first));
    EXPECT_TRUE(apart(second->cardGeometry(), bar->geometry()));
    // The bar goes: the toast goes back down to its own place.
    clearSnackBars(overlays);
    EXPECT_EQ(window->height() - (second->cardGeometry().bottom() + 1), 36);

    // A toast first, then a snack bar: the bar stands above the toast, while the toast fades
    // out too, and goes back down once it has gone.
    bar = showSnackBar(overlays, QStringLiteral("Saved as v2"));
    EXPECT_TRUE(apart(bar->geometry(), second->cardGeometry()));
    overlays.dismissToast();
    ASSERT_TRUE(second);
    EXPECT_TRUE(apart(bar->geometry(), second->cardGeometry())) << "while the toast fades";
    ASSERT_TRUE(gone(second));
    EXPECT_EQ(bar->geometry(), barAlone);
    clearSnackBars(overlays);
}

TEST_F(OverlayWindow, ToastIsDrawnOnTheRaisedColourWithItsTextAsGiven) {
    const QString markup = QStringLiteral("<b>bold</b> & plain");
    showToast(content, markup, ToastKind::info);
    Toast* toast = current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), markup);
    // Content added later stays below the overlay.
    auto* late = new QLabel(QStringLiteral("late"), window.get());
    late->setGeometry(window->rect());
    late->show();

    const QImage image = window->grab().toImage();
    const QRect card = toast->cardGeometry();
    const TerminalTheme& theme = context->theme();
    // Inside the card, past the text's end, at mid-height: the raised surface.
    const QPoint inside(card.right() - 6, card.center().y());
    EXPECT_EQ(image.pixelColor(inside).rgb(), argb(theme.chrome.raised).rgb());
    // On the border: the info colour at 70 % over the dark window.
    const QColor border = image.pixelColor(card.center().x(), card.top());
    const QColor ask = argb(theme.ask());
    EXPECT_GT(border.blue(), border.red());
    EXPECT_NEAR(border.blue(), ask.blue() * 0.7 + 0x14 * 0.3, 24);
}

TEST_F(OverlayWindow, RightToLeftWindowsPutTheIconAtTheRight) {
    window->setLayoutDirection(Qt::RightToLeft);
    showToast(content, "x", ToastKind::error);
    Toast* toast = current();
    ASSERT_NE(toast, nullptr);
    const QImage image = window->grab().toImage();
    const QRect card = toast->cardGeometry();
    const QColor down = argb(context->theme().chart->down);
    const auto reddish = [&](int fromX, int toX) {
        int count = 0;
        for (int x = fromX; x < toX; ++x) {
            for (int y = card.top() + 4; y < card.bottom() - 4; ++y) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 150 && c.green() < 120 && c.red() - c.green() > 80;
            }
        }
        return count;
    };
    (void)down;
    EXPECT_GT(reddish(card.right() - 40, card.right() - 4), 0);
    EXPECT_EQ(reddish(card.left() + 4, card.left() + 40), 0);
}

TEST_F(OverlayWindow, SheetSitsOnTheBarrierAndClosesByTapOrEscape) {
    int closed = 0;
    auto* sheet = new HintedSheet;
    sheet->hint = QSize(300, 200);
    context->overlays().showSheet(sheet, {.maxWidth = 600, .onClosed = [&] { ++closed; }});
    ASSERT_TRUE(context->overlays().barrierShown());
    EXPECT_EQ(context->overlays().sheet(), sheet);
    EXPECT_EQ(sheet->geometry().bottom() + 1, window->height());
    EXPECT_EQ(sheet->geometry().width(), 600);
    EXPECT_EQ(sheet->geometry().left(), 200);
    EXPECT_EQ(sheet->geometry().height(), 200);
    // A sheet that asks for more than its share is cut to it, and follows the window.
    sheet->hint = QSize(300, 2000);
    window->resize(500, 600);
    EXPECT_EQ(sheet->geometry(), QRect(0, 60, 500, 540));
    window->resize(1000, 700);

    QWidget* barrier = context->overlays().widgetIn(OverlayHost::Layer::barrier);
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->geometry(), window->rect());
    // It dims what lies below with black at 55 %.
    QImage dimmed(barrier->size(), QImage::Format_ARGB32);
    dimmed.fill(Qt::transparent);
    barrier->render(&dimmed, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(dimmed.pixel(10, 10), qRgba(0, 0, 0, 140));
    // Content below the barrier gets no click.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(context->overlays().sheet(), nullptr);
    EXPECT_FALSE(context->overlays().barrierShown());

    auto* second = new QLabel(QStringLiteral("again"));
    context->overlays().showSheet(second, {.onClosed = [&] { ++closed; }});
    activate();
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(context->overlays().sheet(), nullptr);
}

// A sheet whose content grows is placed again at its new height (within its share), and one the
// trader dragged taller stands at that height, within the window, until it closes.
TEST_F(OverlayWindow, ASheetFollowsItsContentAndStandsAsTallAsDragged) {
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    auto* body = new HintedSheet;
    body->hint = QSize(300, 100);
    column->addWidget(body);
    context->overlays().showSheet(sheet, {.maxHeight = 0.8});
    const int margins = column->contentsMargins().top() + column->contentsMargins().bottom();
    EXPECT_EQ(sheet->height(), 100 + margins);
    EXPECT_EQ(context->overlays().sheetOwnHeight(), 100 + margins);

    body->hint = QSize(300, 400);
    body->updateGeometry();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->height(), 400 + margins) << "it grew with its content";
    EXPECT_EQ(sheet->geometry().bottom() + 1, window->height());
    body->hint = QSize(300, 1000);
    body->updateGeometry();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->height(), 560) << "no more than its share of 700";

    context->overlays().setSheetHeight(650);
    EXPECT_EQ(sheet->geometry(), QRect(180, 50, 640, 650));
    context->overlays().setSheetHeight(5000);
    EXPECT_EQ(sheet->height(), 700) << "within the window";
    window->resize(1000, 600);
    EXPECT_EQ(sheet->height(), 600);
    window->resize(1000, 700);
    context->overlays().setSheetHeight(std::nullopt);
    EXPECT_EQ(sheet->height(), 560);
    context->overlays().setSheetHeight(650);
    context->overlays().closeSheet();

    auto* next = new HintedSheet;
    next->hint = QSize(300, 200);
    context->overlays().showSheet(next);
    EXPECT_EQ(next->height(), 200) << "a new sheet starts at its own height";
    context->overlays().closeSheet();
}

TEST_F(OverlayWindow, AFixedSheetIgnoresTheBarrier) {
    int closed = 0;
    context->overlays().showSheet(new QLabel(QStringLiteral("fixed")),
                                  {.dismissible = false, .onClosed = [&] { ++closed; }});
    QTest::mouseClick(context->overlays().widgetIn(OverlayHost::Layer::barrier), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(context->overlays().sheet(), nullptr);
    context->overlays().closeSheet();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(context->overlays().barrierShown());
}

TEST_F(OverlayWindow, ClicksOnTheBarrierNeverReachTheContent) {
    auto* button = new QPushButton(QStringLiteral("below"), window.get());
    button->setGeometry(20, 20, 120, 40);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    int taps = 0;
    context->overlays().showBarrier([&] { ++taps; });
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(taps, 1);
    context->overlays().hideBarrier();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(clicks, 1);
}

TEST_F(OverlayWindow, TheBarrierKeepsKeysAndShortcutsFromTheContentBelow) {
    auto* field = new QLineEdit(window.get());
    field->show();
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    activate();
    field->setFocus();

    context->overlays().showBarrier();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(shortcuts, 0);

    context->overlays().hideBarrier();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(OverlayWindow, ASheetTakesKeysAndIsDrawnOnThePanelColour) {
    auto* sheet = new QWidget;
    auto* field = new QLineEdit(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(field);
    context->overlays().showSheet(sheet);
    activate();
    field->setFocus();
    QTest::keyClicks(field, "cl");
    EXPECT_EQ(field->text(), "cl");
    EXPECT_EQ(sheet->palette().color(sheet->backgroundRole()), argb(context->theme().panel()));
}

TEST_F(OverlayWindow, ContextIsFoundFromChildrenAndDialogsOnly) {
    auto* nested = new QWidget(content);
    EXPECT_EQ(&WindowContext::of(nested), context);
    QDialog dialog(window.get());
    auto* inDialog = new QLabel(&dialog);
    EXPECT_EQ(&WindowContext::of(inDialog), context);

    QWidget orphan;
    EXPECT_EQ(WindowContext::find(&orphan), nullptr);
    EXPECT_EQ(WindowContext::themeOf(&orphan), TerminalTheme::builtInDark());
    EXPECT_EQ(WindowContext::themeOf(inDialog).id, context->theme().id);
    EXPECT_THROW(WindowContext::of(&orphan), std::logic_error);
    EXPECT_THROW(WindowContext::install(window.get()), std::logic_error);
    EXPECT_THROW(WindowContext::install(nested), std::logic_error);
    // A toast without a window context is dropped quietly.
    showToast(&orphan, "nowhere", ToastKind::info);
}

}  // namespace
}  // namespace pm::app::terminal
