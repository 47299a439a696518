#pragma once

// Scripts of the pages a sign-in or a connection shows in the trader's browser (the local
// servers' sign-in and connect pages, the Google sign-in's last page), so that their tabs do not
// pile up. A browser lets a page close only a tab that a script opened or that holds no other
// page; every page of these flows replaces the one before in its tab's history (the hand-off
// page of the run's program included), so that their tabs may close. Each needs an element with
// the id "next" whose text says what the trader can do next.
namespace pm::platform {

// A sign-in or connect page takes the place of those of earlier flows of its site still open:
// each one that hears of it closes, where the browser lets it.
inline constexpr char kReplacesEarlierTabsScript[] =
    "<script>\n"
    "(function () {\n"
    "  if (!(\"BroadcastChannel\" in window)) return;\n"
    "  var tabs = new BroadcastChannel(\"plovermint-sign-in-tabs\");\n"
    "  tabs.onmessage = function () { if (history.length <= 1) window.close(); };\n"
    "  tabs.postMessage(\"newer\");\n"
    "})();\n"
    "</script>\n";

// The last page of a flow closes its tab once the trader comes back to it (the window lost the
// focus to the program, or to the browser's question whether to open it, and has it again): by
// then the program has what it needed. Where the browser keeps the tab, it says that the tab can
// be closed.
inline constexpr char kClosesWhenBackScript[] =
    "<script>\n"
    "(function () {\n"
    "  var away = false;\n"
    "  window.addEventListener(\"blur\", function () { away = true; });\n"
    "  window.addEventListener(\"focus\", function () {\n"
    "    if (!away) return;\n"
    "    setTimeout(function () {\n"
    "      if (history.length <= 1) window.close();\n"
    "      document.getElementById(\"next\").textContent =\n"
    "        \"PloverMint has taken it from here. You can close this tab.\";\n"
    "    }, 300);\n"
    "  });\n"
    "})();\n"
    "</script>\n";

}  // namespace pm::platform
