#pragma once

// What the model server's pages, key exchange and control endpoint write of their own, for the
// check of every reply they send (support/served_replies.h).

#include "model_server/model_server.h"
#include "platform/browser_tabs.h"
#include "support/served_replies.h"

namespace pm::test {

inline const ServedMarkup& modelPagesMarkup() {
    static const ServedMarkup markup{
        .headers = {"content-type", "content-length", "cache-control", "connection", "location",
                    "retry-after"},
        .elements = {"!doctype", "html", "head", "meta", "title", "body", "h1", "p", "form",
                     "button", "input", "code", "table", "tr", "th", "td"},
        .attributes = {"charset", "method", "action", "name", "value", "type", "id", "placeholder"},
        .ownScripts = {models::ModelServer::authPageScript(), platform::kReplacesEarlierTabsScript},
    };
    return markup;
}

}  // namespace pm::test
