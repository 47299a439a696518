#pragma once

// Redirect addresses that a sign-in or connect page of the local servers never answers, however
// the address came (the run's program signed it, or a page of another site wrote it): each would
// send the browser, and the code or error it carries, somewhere other than the program, or be
// read by the browser otherwise than by the server. And the program's own, which it answers.

#include <QString>

#include <vector>

namespace pm::test {

struct NamedAddress {
    const char* what;
    QString address;
};

// `port`: the port of the program's receiver, which the tricks name too.
inline std::vector<NamedAddress> foreignRedirects(int port) {
    const QString p = QString::number(port);
    return {
        {"the loopback as a user part", "http://127.0.0.1:" + p + "@evil.test/"},
        {"the loopback as a user part, with the path",
         "http://127.0.0.1:" + p + "@evil.test/auth/openrouter"},
        {"a user part before the loopback", "http://trader@127.0.0.1:" + p + "/"},
        {"another host", "http://evil.test/auth/openrouter"},
        {"another host, https", "https://evil.test/auth/openrouter"},
        {"the loopback over https", "https://127.0.0.1:" + p + "/"},
        {"a fragment", "http://127.0.0.1:" + p + "/auth/openrouter#at"},
        {"an empty fragment", "http://127.0.0.1:" + p + "/#"},
        {"an address of another machine", "http://10.0.0.1:" + p + "/"},
        {"another loopback address", "http://127.0.0.2:" + p + "/"},
        {"localhost, a name", "http://localhost:" + p + "/"},
        {"the IPv6 loopback", "http://[::1]:" + p + "/"},
        {"a backslash, a slash to a browser", "http://127.0.0.1:" + p + "\\@evil.test/"},
        {"a tab, which a browser drops", "http://127.0.0.1\t.evil.test:" + p + "/"},
        {"an escaped dot in the host", "http://127.0.0.1%2Eevil.test:" + p + "/"},
        {"a port out of range", "http://127.0.0.1:65536/"},
        {"no host", "http:/127.0.0.1:" + p + "/"},
        {"another app's scheme", "com.example.app:/oauth"},
        {"a script", "javascript:alert(1)"},
        {"the app's scheme with a user part", "plovermint://auth@evil.test/"},
    };
}

// The program's own: the product site's page of a run, the Google receiver (no path), the app's
// scheme.
inline std::vector<NamedAddress> ownRedirects(int port) {
    const QString p = QString::number(port);
    return {
        {"a page on the loopback", "http://127.0.0.1:" + p + "/auth/openrouter"},
        {"the receiver on the loopback", "http://127.0.0.1:" + p},
        {"the app's scheme", "plovermint://auth/callback"},
    };
}

}  // namespace pm::test
