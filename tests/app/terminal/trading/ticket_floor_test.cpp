// A ticket over a desk on the local floor server: what the trader is shown when the floor
// refuses the order.

#include <gtest/gtest.h>

#include <vector>

#include "../desk_floor_fixture.h"
#include "app/terminal/trading/ticket_model.h"
#include "support/run_task.h"

namespace pm::test {
namespace {

using app::terminal::trading::TicketModel;
using app::terminal::trading::TicketOrderKind;
using app::terminal::trading::TicketPanel;

TEST_F(DeskOnTheFloor, ARefusedPlaceReachesTheViewOnce) {
    ASSERT_TRUE(stepUntil([&] { return desk->bid() && desk->ask(); }));
    ASSERT_TRUE(desk->contract());
    const std::int64_t limit = desk->contract()->positionLimit;
    ASSERT_GT(limit, 0);

    // What a view shows: the feed's failures and the ticket's own errors.
    std::vector<QString> shown;
    feed->orders().onError = [&](const QString& message) { shown.push_back(message); };
    TicketModel ticket(TicketPanel{.desk = *desk});
    QObject::connect(&ticket, &TicketModel::report,
                     [&](const QString& message) { shown.push_back(message); });

    ticket.setOrderType(TicketOrderKind::market);
    ticket.setQty(limit + 1);
    runTask(ticket.submit());
    drainEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("position limit"))) << shown[0].toStdString();
    EXPECT_FALSE(ticket.submitting());
    EXPECT_FALSE(feed->positionFor(QStringLiteral("CLD")));

    // A refusal of the desk's own checks is shown once too.
    ticket.setOrderType(TicketOrderKind::limit);
    ticket.typePrice(QStringLiteral("0"));
    runTask(ticket.submit());
    drainEvents();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "A limit order needs a price");
    ticket.dispose();
}

}  // namespace
}  // namespace pm::test
