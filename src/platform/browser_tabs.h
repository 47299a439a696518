#pragma once

// Scripts of the pages a sign-in or a connection shows in the trader's browser (the local
// servers' sign-in and connect pages, the Google sign-in's last page), so that their tabs do not
// pile up and the browser stays open. A browser lets a page close only a tab that a script
// opened or that holds no other page; every page of these flows replaces the one before in its
// tab's history (the hand-off page of the run's program included), so that their tabs may
// close. A page can't count the browser's tabs, so it closes only for a newer page of these
// flows that stands in another tab: a tab that closes always leaves that one. Each needs an
// element with the id "next" whose text says what the trader can do next.
namespace pm::platform {

// Every page of a flow takes the place of those of earlier flows still open: it names itself
// the newest in a cookie of its host, which every such page on 127.0.0.1 reads whatever its port
// (the floor's, the model server's and Google's receiver's pages alike, which no message between
// pages of one origin would reach), and marks itself gone when its tab closes or goes on to
// another page. A page that finds a newer one standing closes its tab, where the browser lets
// it, else says that it can be closed.
inline constexpr char kReplacesEarlierTabsScript[] =
    "<script>\n"
    "(function () {\n"
    "  var name = \"plovermint-flow-tab\";\n"
    "  var me = Date.now().toString(36) + \".\" + Math.random().toString(36).slice(2);\n"
    "  function newest() {\n"
    "    var found = document.cookie.match(/(?:^|; *)plovermint-flow-tab=([^;]*)/);\n"
    "    return found ? found[1] : \"\";\n"
    "  }\n"
    "  function mark(value) {\n"
    "    document.cookie = name + \"=\" + value + \"; path=/; max-age=86400; samesite=strict\";\n"
    "  }\n"
    "  mark(me);\n"
    "  window.addEventListener(\"pagehide\", function () {\n"
    "    if (newest() === me) mark(me + \".gone\");\n"
    "  });\n"
    "  var watch = setInterval(function () {\n"
    "    var now = newest();\n"
    "    if (now === \"\" || now === me || /\\.gone$/.test(now)) return;\n"
    "    clearInterval(watch);\n"
    "    if (history.length <= 1) window.close();\n"
    "    var next = document.getElementById(\"next\");\n"
    "    if (next) next.textContent =\n"
    "      \"A newer PloverMint page is open in another tab. You can close this one.\";\n"
    "  }, 1000);\n"
    "})();\n"
    "</script>\n";

// The last page of a flow, once the trader comes back to it (the window lost the focus to the
// program, or to the browser's question whether to open it, and has it again), says that the
// program has what it needed and that the tab can be closed. It never closes itself then: it may
// be the browser's last tab, and a browser ends with its last tab.
inline constexpr char kSaysDoneWhenBackScript[] =
    "<script>\n"
    "(function () {\n"
    "  var away = false;\n"
    "  window.addEventListener(\"blur\", function () { away = true; });\n"
    "  window.addEventListener(\"focus\", function () {\n"
    "    if (!away) return;\n"
    "    setTimeout(function () {\n"
    "      document.getElementById(\"next\").textContent =\n"
    "        \"PloverMint has taken it from here. You can close this tab.\";\n"
    "    }, 300);\n"
    "  });\n"
    "})();\n"
    "</script>\n";

}  // namespace pm::platform
