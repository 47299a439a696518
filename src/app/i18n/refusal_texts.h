#pragma once

#include "api/generated/records.h"
#include "broker/broker_records.h"
#include "broker/trail_plan.h"

#include <QString>

#include <optional>

namespace pm::app::i18n {

// The server's refusals as one sentence each, in the language current at the call: the texts
// come from t() and the figures from Fmt::current(), so services and views alike may call these.
// Symbols are isolated left-to-right; none of these fails.

QString orderRejectionText(const api::OrderRejectedException& rejection);
// Also the ticket's and the trail dialog's own validation result.
QString trailProblemText(broker::TrailProblem problem);
// None (not an empty text) when the status carries no refusal.
std::optional<QString> trailReasonText(const broker::TrailStatus& status);
QString chatRefusalText(const api::ChatRefusedException& refusal);
QString listingRefusalText(const api::ListingRefusedException& refusal);

}  // namespace pm::app::i18n
