#include "app/screens/consent_banner.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "app/settings/consent.h"
#include "app/terminal/ui/wrapped_label.h"
#include "entry_fixture.h"
#include "platform/preferences_store.h"

namespace pm::app::screens {
namespace {

using pm::test::drainEvents;
using pm::test::runTask;
using shell::Analytics;
using shell::AnalyticsConsent;

class ConsentBannerTest : public ::testing::Test {
  protected:
    std::unique_ptr<Analytics> started() {
        auto analytics = std::make_unique<Analytics>(
            Analytics::Services{.preferences = store,
                                .setUp = [](bool) -> QCoro::Task<void> { co_return; },
                                .apply = [](bool) -> QCoro::Task<void> { co_return; },
                                .capture = [](const QString&, const QVariantMap&) {}});
        runTask(analytics->load());
        return analytics;
    }
    ConsentBanner* open(Analytics& analytics, int width = 1000, int height = 700) {
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("the-page"));
        return window.show(new ConsentBanner(page, analytics), width, height);
    }

    platform::InMemoryPreferencesStore store;
    test::EntryWindow window;
};

TEST_F(ConsentBannerTest, AWideWindowCentresA536Banner) {
    auto analytics = started();
    ConsentBanner* frame = open(*analytics);
    Banner* banner = frame->findChild<Banner*>(QStringLiteral("consent-banner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(banner, frame->banner());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->width(), Banner::kMaxWidth);
    EXPECT_EQ(banner->x(), (1000 - 536) / 2);
    EXPECT_EQ(banner->geometry().bottom(), 700 - 1 - Banner::kMargin);
    EXPECT_EQ(frame->page()->geometry(), frame->rect()) << "the page lies under it";

    window.resize(400, 700);
    EXPECT_EQ(banner->width(), 400 - 24);
    EXPECT_EQ(banner->x(), 12);

    // Its texts, colours and buttons.
    const terminal::TerminalChrome chrome = window.context->theme().chrome;
    EXPECT_EQ(banner->title()->text(), QStringLiteral("Usage analytics"));
    EXPECT_EQ(banner->title()->font().pixelSize(), 15);
    EXPECT_EQ(banner->title()->palette().color(QPalette::WindowText), terminal::argb(chrome.text));
    const QString body = banner->body()->text();
    EXPECT_TRUE(body.contains(QStringLiteral("device identifier")));
    EXPECT_FALSE(body.contains(QStringLiteral("cookie")));
    ASSERT_EQ(banner->body()->spans().size(), 1u);
    const auto& privacy = banner->body()->spans().front();
    EXPECT_EQ(body.mid(privacy.start, privacy.length), QStringLiteral("Privacy Policy"));
    EXPECT_EQ(privacy.anchor, QStringLiteral("privacy"));
    EXPECT_EQ(privacy.colour, terminal::argb(chrome.textSecondary));
    EXPECT_EQ(banner->decline()->objectName(), QStringLiteral("consent-decline"));
    EXPECT_EQ(banner->allow()->objectName(), QStringLiteral("consent-allow"));
    EXPECT_GE(banner->decline()->height(), 44);
    EXPECT_EQ(banner->decline()->size(), banner->allow()->size());
    EXPECT_EQ(banner->allow()->x() - banner->decline()->geometry().right() - 1, 8);
    const QImage image = banner->grab().toImage();
    EXPECT_EQ(image.pixelColor(banner->width() / 2, 4), terminal::argb(chrome.overlay));

    QTest::mouseClick(banner->body(), Qt::LeftButton, {},
                      banner->body()->pointOf(privacy.start + 1));
    drainEvents();
    ASSERT_EQ(window.launcher().opened.size(), 1);
    EXPECT_TRUE(window.launcher().opened.front().path().endsWith(QStringLiteral("privacy.html")));
}

// The card's shadow, blurred once and copied at each paint, looks as the drop shadow Qt makes by
// blurring the card's painting again at each paint: blur 18, 3 below, black at 90.
TEST_F(ConsentBannerTest, TheCardsShadowLooksAsADropShadowOfItsFace) {
    auto analytics = started();
    ConsentBanner* frame = open(*analytics, 800, 400);
    Banner* banner = frame->banner();
    ASSERT_NE(banner, nullptr);
    const QImage ours = window.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto* qts = new QGraphicsDropShadowEffect();
    qts->setBlurRadius(18);
    qts->setOffset(0, 3);
    qts->setColor(QColor(0, 0, 0, 90));
    banner->setGraphicsEffect(qts);
    drainEvents();
    const QImage theirs = window.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), theirs.size());

    const QRect card = banner->geometry();
    int largest = 0;
    QPoint where;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = theirs.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
            if (difference > largest) {
                largest = difference;
                where = QPoint(x, y);
            }
        }
    }
    EXPECT_LE(largest, 3) << "at " << where.x() << "," << where.y() << " (the card at " << card.x()
                          << "," << card.y() << ")";
    // The shadow darkens the page below the card more than above it, and not far from it.
    const QColor page = ours.pixelColor(card.center().x(), 8);
    const auto darkness = [&](int y) {
        return page.lightness() - ours.pixelColor(card.center().x(), y).lightness();
    };
    EXPECT_GT(darkness(card.bottom() + 3), darkness(card.top() - 3));
    EXPECT_GT(darkness(card.top() - 3), 0);
    EXPECT_EQ(darkness(card.top() - 24), 0);
}

TEST_F(ConsentBannerTest, TheButtonsTakeNoFocusInTheFirstFrame) {
    auto analytics = started();
    auto* frame = new ConsentBanner(new QWidget(), *analytics);
    window.layout->addWidget(frame);
    window.window.resize(1000, 700);
    window.window.show();
    Banner* banner = frame->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->ready());
    EXPECT_EQ(banner->decline()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(banner->allow()->focusPolicy(), Qt::NoFocus);
    banner->allow()->setFocus();
    EXPECT_FALSE(banner->allow()->hasFocus());
    drainEvents();
    EXPECT_TRUE(banner->ready());
    EXPECT_EQ(banner->allow()->focusPolicy(), Qt::StrongFocus);
}

TEST_F(ConsentBannerTest, AllowingStoresTheChoiceForGood) {
    auto analytics = started();
    ConsentBanner* frame = open(*analytics);
    QTest::mouseClick(frame->banner()->allow(), Qt::LeftButton);
    EXPECT_EQ(analytics->consent(), AnalyticsConsent::allowed);
    EXPECT_EQ(frame->banner(), nullptr) << "gone in the same frame";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->findChild<Banner*>(), nullptr);
    ASSERT_TRUE(pm::test::processEventsUntil(
        [&] { return store.getString(Analytics::kPreferenceKey).has_value(); }));
    EXPECT_EQ(store.getString(Analytics::kPreferenceKey), QStringLiteral("allowed"));

    // The next start reads it: no banner.
    auto again = started();
    ConsentBanner* next = open(*again);
    EXPECT_EQ(next->banner(), nullptr);
}

TEST_F(ConsentBannerTest, DecliningAndStoredTextsThatNameNoChoice) {
    auto analytics = started();
    ConsentBanner* frame = open(*analytics);
    QTest::mouseClick(frame->banner()->decline(), Qt::LeftButton);
    EXPECT_EQ(analytics->consent(), AnalyticsConsent::declined);
    EXPECT_EQ(frame->banner(), nullptr);

    for (const QString& stored : {QStringLiteral("pending"), QStringLiteral("maybe")}) {
        store.setString(Analytics::kPreferenceKey, stored);
        auto next = started();
        ConsentBanner* shown = open(*next);
        EXPECT_NE(shown->banner(), nullptr) << stored.toStdString();
        delete shown;
    }
}

}  // namespace
}  // namespace pm::app::screens
