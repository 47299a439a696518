#pragma once

// What the floor's sign-in pages and control endpoint write of their own, for the check of every
// reply they send (support/served_replies.h).

#include "platform/browser_tabs.h"
#include "support/served_replies.h"

namespace pm::test {

inline const ServedMarkup& floorPagesMarkup() {
    static const ServedMarkup markup{
        .headers = {"content-type", "content-length", "cache-control", "connection", "location",
                    "refresh"},
        .elements = {"!doctype", "html", "head", "meta", "title", "body", "h1", "p", "a", "form",
                     "input", "label", "button"},
        .attributes = {"charset", "id", "href", "method", "action", "onsubmit", "onload", "type",
                       "name", "value", "maxlength", "required", "autofocus", "formnovalidate"},
        .ownScripts = {platform::kSaysDoneWhenBackScript, platform::kReplacesEarlierTabsScript},
    };
    return markup;
}

}  // namespace pm::test
