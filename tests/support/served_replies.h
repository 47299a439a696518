#pragma once

// What a local server's reply never holds, whatever the request asked, checked on the bytes it
// sends: the fuzz targets of the servers' pages check every reply so, and their tests feed the
// check replies made to fail it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace pm::test {

// What a server writes of its own: the headers, and the elements and attributes of its pages
// (names in lower case), and its pages' scripts, each whole as the page holds it.
struct ServedMarkup {
    std::set<QByteArray> headers;
    std::set<QByteArray> elements;
    std::set<QByteArray> attributes;
    std::vector<QByteArrayView> ownScripts;
};

// Whether a browser shows a body of this Content-Type as a page (HTML or XML, or one it has to
// guess at) rather than as text or data.
bool rendersAsPage(QByteArrayView contentType);

// The fault of a body of this Content-Type, or none: in a body the browser shows as a page, with
// the server's own scripts taken out, any element, attribute or script the page's own markup
// does not write. Text and data may hold any character: a "text/plain" reply that echoes
// "<script>" is shown as those characters.
std::optional<QString> bodyFault(QByteArrayView contentType, QByteArrayView body,
                                 const ServedMarkup& markup);

// The fault of one header a server asks to send, before it is written, or none: a name it does
// not write, or a value with a control character.
std::optional<QString> headerFault(QByteArrayView name, QByteArrayView value,
                                   const ServedMarkup& markup);

// The fault of an address that a sign-in or connect page sends the browser to (a Location, a
// Refresh), or none: read as a browser reads it (its scheme and host in any case, a backslash as a
// slash, slashes after "http:" however many, a user part up to the last "@" before the host, an
// escape in the host decoded) and as QUrl does, it goes to the program alone, over 127.0.0.1 or
// by the program's scheme, with no user part and no fragment, and both read it alike.
std::optional<QString> redirectFault(const QString& location);

// The first fault of a reply as it goes on the wire, or none: a head that does not end, a head
// line that is not one header, a header the server does not write or writes twice, a value with
// a control character (a line break the request chose ends a header early and starts another of
// its choosing), a body of another length than the head says, and the body's fault.
std::optional<QString> servedReplyFault(QByteArrayView wire, const ServedMarkup& markup);

}  // namespace pm::test
