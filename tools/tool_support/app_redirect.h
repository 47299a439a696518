#pragma once

#include <QString>

#include <optional>

namespace pm::tools {

// The program's own scheme: an address of it is handed to PloverMint, whatever the browser.
inline constexpr char kAppScheme[] = "plovermint";
// The only host a loopback redirect goes to: the address itself, never a name ("localhost" may
// resolve elsewhere), and the one the program's receivers and pages listen on.
inline constexpr char kLoopbackHost[] = "127.0.0.1";

// Why an address that a sign-in or connect page would send its answer to (a code, or an error)
// is none of the program's own, or none when it is: "http://127.0.0.1" with any port, path and
// query, or an address of the program's own scheme. It is read as a browser reads it, where the
// host ends at the first "/", "?", "#" or "\\" and a user part ends at the last "@" before
// that, and refused where a browser and this check could read it apart at all: every character
// outside what an address holds as it is (a space, a line break, a backslash, any letter beyond
// ASCII), a broken escape, a user part ("http://127.0.0.1:80@evil.example/" goes to
// evil.example), a host other than 127.0.0.1 ("localhost", "[::1]", another address, a name),
// a port that is not 1 to 65535, a fragment (the answer's query would go before it, in an
// address nobody gave), and every other scheme (https, a script's, another app's).
std::optional<QString> appRedirectRefusal(const QString& address);

}  // namespace pm::tools
