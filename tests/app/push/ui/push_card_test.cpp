#include "app/push/ui/push_permission_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/terminal/account_alerts.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "app/push/push_fixture.h"

namespace pm::app::push {
namespace {

terminal::FloorAlert alertOf(shell::VoiceLine line) {
    return terminal::FloorAlert{.line = line, .text = QStringLiteral("Bought 2 CLD")};
}

// The card's flow after `alert`, which sets `ended` once it is over.
QCoro::Task<void> askAndMark(QWidget* context, terminal::FloorAlert alert, Push* push,
                             std::shared_ptr<bool> ended) {
    co_await askForPushAfter(context, std::move(alert), push);
    *ended = true;
}

class PushCardTest : public PushTest {
  protected:
    PushCardTest() {
        window.resize(1000, 700);
        window.show();
    }
    ~PushCardTest() override {
        for (auto* dialog : window.findChildren<PushPermissionDialog*>()) {
            delete dialog;
        }
    }

    // Hands the alert to the card's flow and turns the loop until it waits for an answer or
    // ends (however long a busy machine takes to show the card).
    void after(const terminal::FloorAlert& alert) {
        const auto ended = std::make_shared<bool>(false);
        core::detach(askAndMark(&window, alert, push.get(), ended), QStringLiteral("test: "));
        ASSERT_TRUE(test::processEventsUntil([&] { return *ended || openDialog() != nullptr; }));
    }

    PushPermissionDialog* openDialog() const {
        for (auto* dialog : window.findChildren<PushPermissionDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    QWidget window;
};

TEST_F(PushCardTest, TheFirstFillOnAFreshDeviceShowsTheCardOnce) {
    runTask(push->start());
    after(alertOf(shell::VoiceLine::orderPlaced));
    EXPECT_EQ(openDialog(), nullptr) << "only fills offer the card";

    after(alertOf(shell::VoiceLine::buyFilled));
    PushPermissionDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* card = dialog->findChild<PushPermissionCard*>("push-permission-card");
    ASSERT_NE(card, nullptr);
    EXPECT_LE(dialog->width(), PushPermissionDialog::kMaxWidth);
    EXPECT_EQ(card->title()->text(), "Get told when your stop or target hits");
    EXPECT_EQ(card->title()->font().pixelSize(), PushPermissionCard::kTitleSize);
    EXPECT_EQ(card->title()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(card->body()->font().pixelSize(), PushPermissionCard::kBodySize);
    EXPECT_EQ(card->allowButton()->text(), "Allow");
    EXPECT_EQ(card->notNowButton()->text(), "Not now");

    QTest::mouseClick(card->notNowButton(), Qt::LeftButton);
    test::processEventsUntil([&] { return openDialog() == nullptr; });
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(messaging.permissionRequests, 0) << "not now asks nothing";

    after(alertOf(shell::VoiceLine::stopLossHit));
    EXPECT_EQ(openDialog(), nullptr) << "not again in this run";

    push = make();  // the next run on this device
    runTask(push->start());
    after(alertOf(shell::VoiceLine::sellFilled));
    EXPECT_EQ(openDialog(), nullptr) << "not again on this device";
}

TEST_F(PushCardTest, AGrantedPermissionUsesTheClaimWithoutACard) {
    messaging.current = PushPermission::granted;
    runTask(push->start());
    after(alertOf(shell::VoiceLine::positionClosed));
    EXPECT_EQ(openDialog(), nullptr);

    messaging.current = PushPermission::notAsked;
    runTask(push->refreshPermission());
    after(alertOf(shell::VoiceLine::liquidated));
    EXPECT_EQ(openDialog(), nullptr) << "the run's claim went to the first fill";
    EXPECT_FALSE(preferences.containsKey(Push::kAskedKey));
}

TEST_F(PushCardTest, AllowAsksTheSystemThenRegisters) {
    remote.signIn(test::kTraderA);
    runTask(push->start());
    settle();
    EXPECT_TRUE(registered.empty());

    after(alertOf(shell::VoiceLine::takeProfitHit));
    PushPermissionDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->card()->allowButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !registered.empty(); }));
    EXPECT_EQ(messaging.permissionRequests, 1);
    EXPECT_EQ(push->permission(), PushPermission::granted);
    EXPECT_EQ(registered, SentList{sentWith("en")});
}

TEST_F(PushCardTest, ClosingTheDialogOtherwiseCountsAsNotNow) {
    runTask(push->start());
    after(alertOf(shell::VoiceLine::buyFilled));
    PushPermissionDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::processEventsUntil([&] { return openDialog() == nullptr; });
    test::drainEvents();
    EXPECT_EQ(messaging.permissionRequests, 0);
}

TEST_F(PushCardTest, ACompactWindowShowsTheCardInABottomSheet) {
    core::FakeClock clock;
    QWidget phone;
    phone.resize(390, 800);
    terminal::WindowContext& context = terminal::WindowContext::install(&phone, {.timers = &clock});
    phone.show();
    ASSERT_TRUE(context.isCompact());
    remote.signIn(test::kTraderA);
    runTask(push->start());

    core::detach(askForPushAfter(&phone, alertOf(shell::VoiceLine::sellFilled), push.get()),
                 QStringLiteral("test: "));
    ASSERT_TRUE(test::processEventsUntil([&] { return context.overlays().sheet() != nullptr; }));
    auto* sheet = qobject_cast<PushPermissionSheet*>(context.overlays().sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(context.overlays().barrierShown());
    EXPECT_EQ(sheet->geometry().bottom(), phone.rect().bottom());
    EXPECT_EQ(sheet->width(), phone.width());
    EXPECT_NE(sheet->findChild<QWidget*>("push-permission-handle"), nullptr);
    QImage shown(sheet->size(), QImage::Format_ARGB32);
    sheet->render(&shown);
    EXPECT_EQ(shown.pixel(4, 4), context.theme().chart->background) << "on the chart background";
    EXPECT_EQ(window.findChildren<PushPermissionDialog*>().size(), 0) << "no dialog as well";

    QTest::mouseClick(sheet->card()->allowButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !registered.empty(); }));
    EXPECT_EQ(context.overlays().sheet(), nullptr);
    EXPECT_FALSE(context.overlays().barrierShown());
    EXPECT_EQ(messaging.permissionRequests, 1);
}

TEST_F(PushCardTest, DismissingTheSheetCountsAsNotNow) {
    core::FakeClock clock;
    QWidget phone;
    phone.resize(390, 800);
    terminal::WindowContext& context = terminal::WindowContext::install(&phone, {.timers = &clock});
    phone.show();
    runTask(push->start());
    core::detach(askForPushAfter(&phone, alertOf(shell::VoiceLine::buyFilled), push.get()),
                 QStringLiteral("test: "));
    ASSERT_TRUE(test::processEventsUntil([&] { return context.overlays().sheet() != nullptr; }));
    context.overlays().closeSheet();  // a tap on the barrier, a drag down or Escape
    test::drainEvents();
    EXPECT_EQ(messaging.permissionRequests, 0);
}

}  // namespace
}  // namespace pm::app::push
