/*
 * Checks the raw bytes of an HTTP reply against the names the caller allows, and gives back the
 * first fault as a sentence, or nothing. servedReplyFault takes the whole reply: it splits off the
 * head, tests the status line, passes each header through headerFault and hands the body to
 * bodyFault, which scans for markup only when rendersAsPage says the type calls for it. The scan
 * shares one position: attributeFault goes on where markupFault stopped and leaves it past the
 * tag. redirectFault stands apart and is called by none of the others, so a caller holding an
 * address has to ask it directly. Nothing is kept between calls.
 */
#include "support/served_replies.h"

#include <QList>
#include <QUrl>

#include <algorithm>

namespace pm::test {

// The helpers' own namespace: in a unity build this file meets others' file-local helpers.
namespace served_bytes {
namespace {

bool isControl(char c) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass for one below 0x20;
    // the cast keeps UTF-8 text from counting as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// A header name's characters (a token).
bool isTokenChar(char c) {
    // Neither a space nor a colon is among these, so "Content-Type : x" is refused for the blank
    // before its colon.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Quotes at most the first 60 bytes in a fault's message; the minimum keeps first() within a
// shorter text.
QString shown(QByteArrayView bytes) {
    return QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 60)));
}

// The views point into `head`, so they hold only as long as its bytes do. The list has at least
// one line, even for an empty head, which is what lets the caller take front().
QList<QByteArrayView> headLines(QByteArrayView head) {
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    for (qsizetype at = head.indexOf("\r\n"); at >= 0; at = head.indexOf("\r\n", from)) {
        lines.append(head.sliced(from, at - from));
        from = at + 2;
    }
    lines.append(head.sliced(from));
    return lines;
}

// One tag's attributes, from just past its name to its end (`at` is left past the '>').
std::optional<QString> attributeFault(const QByteArray& body, qsizetype& at,
                                      const ServedMarkup& markup) {
    while (at < body.size()) {
        while (at < body.size() && (isSpace(body[at]) || body[at] == '/')) {
            ++at;
        }
        if (at >= body.size()) {
            break;
        }
        if (body[at] == '>') {
            ++at;
            return std::nullopt;
        }
        const qsizetype start = at;
        // A '/' ends a name too, so "<br/>" holds no attribute. A stray '=' gives an empty name,
        // which is looked up like any other.
        while (at < body.size() && !isSpace(body[at]) && body[at] != '=' && body[at] != '>' &&
               body[at] != '/') {
            ++at;
        }
        const QByteArray name = body.mid(start, at - start).toLower();
        if (!markup.attributes.contains(name)) {
            return QStringLiteral("an attribute the page does not write: %1").arg(shown(name));
        }
        while (at < body.size() && isSpace(body[at])) {
            ++at;
        }
        // An attribute without a value, such as "disabled": the position already stands at the
        // next name or the '>', so the outer loop takes over.
        if (at >= body.size() || body[at] != '=') {
            continue;
        }
        ++at;
        while (at < body.size() && isSpace(body[at])) {
            ++at;
        }
        if (at < body.size() && (body[at] == '"' || body[at] == '\'')) {
            // The value is skipped whole up to the same kind of quote, so the '>' in title="a>b"
            // does not end the tag.
            const qsizetype close = body.indexOf(body[at], at + 1);
            if (close < 0) {
                return QStringLiteral("an attribute value of %1 that does not end")
                    .arg(shown(name));
            }
            at = close + 1;
        } else {
            // Here a '/' belongs to the value: in "href=/x>" the value is "/x", where stopping at
            // the '/' would have "x" read as another attribute.
            while (at < body.size() && !isSpace(body[at]) && body[at] != '>') {
                ++at;
            }
        }
    }
    return QStringLiteral("a tag that does not end");
}

std::optional<QString> markupFault(QByteArray body, const ServedMarkup& markup) {
    // The scripts are cut out before the scan because a '<' in their code could look like a tag.
    // Only an exact copy goes: a script that differs by one byte stays, and its tags are checked
    // like the rest. The body is taken by value since this changes it.
    for (const QByteArrayView script : markup.ownScripts) {
        body.replace(script, "");
    }
    qsizetype at = 0;
    while ((at = body.indexOf('<', at)) >= 0) {
        // `tag` keeps the place of the '<' for the message, while `at` moves on to what follows
        // it.
        const qsizetype tag = at++;
        if (at >= body.size()) {
            break;
        }
        if (body[at] == '!' || body[at] == '?') {
            // A declaration, a comment or a processing instruction: only the page's doctype.
            const qsizetype end = body.indexOf('>', at);
            const QByteArray declaration = body.mid(at, end < 0 ? -1 : end - at).toLower();
            if (declaration != "!doctype html" || !markup.elements.contains("!doctype")) {
                return QStringLiteral("markup the page does not write: %1")
                    .arg(shown(body.sliced(tag)));
            }
            at = end + 1;
            continue;
        }
        // A closing tag is held to the same names as an opening one: "</p>" is looked up as "p",
        // and whatever follows the name goes through attributeFault as well.
        const bool closing = body[at] == '/';
        if (closing) {
            ++at;
        }
        const qsizetype start = at;
        // A name starts with a letter, and digits and '-' count only after that: "<h1>" gives
        // "h1", while the '<' of "a <1" starts no tag.
        const auto inName = [&](qsizetype i) {
            const char c = body[i];
            return isLetter(c) || (i > start && (c == '-' || (c >= '0' && c <= '9')));
        };
        while (at < body.size() && inName(at)) {
            ++at;
        }
        if (at == start) {
            if (closing) {
                // "</" and no name: a browser reads it as a comment.
                return QStringLiteral("markup the page does not write: %1")
                    .arg(shown(body.sliced(tag)));
            }
            continue;  // a '<' that starts no tag is text
        }
        const QByteArray name = body.mid(start, at - start).toLower();
        if (!markup.elements.contains(name)) {
            return QStringLiteral("an element the page does not write: %1")
                .arg(shown(body.sliced(tag)));
        }
        if (std::optional<QString> fault = attributeFault(body, at, markup)) {
            return fault;
        }
    }
    return std::nullopt;
}

}  // namespace
// A browser's reading of where an address goes: its scheme, lowercased, and for "http" its host
// and whether a user part stands before it; none for an address it would refuse.
struct BrowserReading {
    QString scheme;
    QString host;
    bool userPart = false;
};

BrowserReading browserReading(QString address) {
    // A browser drops tabs and line breaks wherever they stand, and blanks at either end.
    address.remove(u'\t').remove(u'\n').remove(u'\r');
    address = address.trimmed();
    const qsizetype colon = address.indexOf(u':');
    BrowserReading reading;
    reading.scheme = colon < 0 ? QString() : address.first(colon).toLower();
    // Backslashes have to become slashes before the slashes are counted below, or "http:\\host"
    // would keep them in its host. Without a colon the index is -1, and the whole address is the
    // rest.
    QString rest = address.sliced(colon + 1).replace(u'\\', u'/');
    if (reading.scheme == u"http") {
        while (rest.startsWith(u'/')) {
            rest.remove(0, 1);
        }
    } else if (rest.startsWith(QStringLiteral("//"))) {
        rest.remove(0, 2);
    } else {
        // Without "//" there is no host to read, so only the scheme is filled in.
        return reading;
    }
    // The host part ends at whichever of the three delimiters comes first, so an "@" in the path
    // or the query is not taken for a user part.
    qsizetype end = rest.size();
    for (const char16_t delimiter : {u'/', u'?', u'#'}) {
        const qsizetype found = rest.indexOf(delimiter);
        if (found >= 0 && found < end) {
            end = found;
        }
    }
    QString authority = rest.first(end);
    const qsizetype at = authority.lastIndexOf(u'@');
    reading.userPart = at >= 0;
    authority = authority.sliced(at + 1);
    // The colons inside an IPv6 address are no port: for "[::1]:80" the search starts at 5, just
    // past the ']', and the host is "[::1]".
    const qsizetype bracket = authority.startsWith(u'[') ? authority.indexOf(u']') + 1 : 0;
    const qsizetype port = authority.indexOf(u':', bracket);
    reading.host = QString::fromUtf8(QByteArray::fromPercentEncoding(
                                         (port < 0 ? authority : authority.first(port)).toUtf8()))
                       .toLower();
    return reading;
}

}  // namespace served_bytes

std::optional<QString> redirectFault(const QString& location) {
    const served_bytes::BrowserReading browser = served_bytes::browserReading(location);
    const QUrl read(location);
    const QString shown = served_bytes::shown(location.toUtf8());
    if (!read.isValid()) {
        return QStringLiteral("a redirect that is no address: %1").arg(shown);
    }
    if (location.contains(u'#') || read.hasFragment()) {
        return QStringLiteral("a redirect with a fragment: %1").arg(shown);
    }
    if (browser.userPart || !read.userInfo().isEmpty()) {
        return QStringLiteral("a redirect with a user part: %1").arg(shown);
    }
    // A relative address such as "/done" has an empty scheme in both readings, so it passes here
    // and is refused below as another scheme.
    if (browser.scheme != read.scheme()) {
        return QStringLiteral("a redirect whose scheme a browser reads otherwise: %1").arg(shown);
    }
    // The host is not looked at for this scheme; the fragment and the user part were already ruled
    // out above.
    if (browser.scheme == u"plovermint") {
        return std::nullopt;
    }
    if (browser.scheme != u"http") {
        return QStringLiteral("a redirect to another scheme than the program's: %1").arg(shown);
    }
    // Hosts are compared as text, so "localhost" and "127.1" are refused although they may lead to
    // the same machine. The port was cut off before, so any port passes.
    if (browser.host != u"127.0.0.1" || read.host() != u"127.0.0.1") {
        return QStringLiteral("a redirect to another host than 127.0.0.1: %1").arg(shown);
    }
    return std::nullopt;
}

bool rendersAsPage(QByteArrayView contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    // Parameters and case are dropped: "Text/HTML; charset=utf-8" is compared as "text/html". An
    // empty type counts as a page.
    const QByteArray type = (semicolon < 0 ? contentType : contentType.first(semicolon))
                                .trimmed()
                                .toByteArray()
                                .toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml" ||
           type == "image/svg+xml" || type == "text/xml" || type == "application/xml";
}

std::optional<QString> bodyFault(QByteArrayView contentType, QByteArrayView body,
                                 const ServedMarkup& markup) {
    if (!rendersAsPage(contentType)) {
        return std::nullopt;
    }
    return served_bytes::markupFault(body.toByteArray(), markup);
}

std::optional<QString> headerFault(QByteArrayView name, QByteArrayView value,
                                   const ServedMarkup& markup) {
    if (!markup.headers.contains(name.toByteArray().toLower())) {
        return QStringLiteral("a header the server does not write: %1")
            .arg(served_bytes::shown(name));
    }
    // A tab passes, but a lone line feed or carriage return does not.
    if (std::any_of(value.begin(), value.end(), served_bytes::isControl)) {
        return QStringLiteral("a control character in the header %1")
            .arg(served_bytes::shown(name));
    }
    return std::nullopt;
}

std::optional<QString> servedReplyFault(QByteArrayView wire, const ServedMarkup& markup) {
    const qsizetype end = wire.indexOf("\r\n\r\n");
    if (end < 0) {
        return QStringLiteral("a head that does not end");
    }
    const QList<QByteArrayView> lines = served_bytes::headLines(wire.first(end));
    const QByteArrayView status = lines.front();
    // In "HTTP/1.1 200 OK" the code takes places 9 to 11 and the blank is at 12, so 13 bytes are
    // the least that can be indexed here.
    if (!status.startsWith("HTTP/1.1 ") || status.size() < 13 || status[12] != ' ' ||
        std::any_of(status.begin(), status.end(), served_bytes::isControl)) {
        return QStringLiteral("a status line that is not one: %1").arg(served_bytes::shown(status));
    }
    std::set<QByteArray> seen;
    QByteArray contentType;
    std::optional<qsizetype> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Without a colon the index is -1, which first() does not take. The name is then empty and
        // would satisfy all_of, so the test of `colon` below is what refuses the line.
        const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), served_bytes::isTokenChar)) {
            return QStringLiteral("a head line that is not a header: %1")
                .arg(served_bytes::shown(line));
        }
        const QByteArray lower = name.toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (std::optional<QString> fault = headerFault(name, value, markup)) {
            return fault;
        }
        // Names are compared in lower case, so "ETag" and "etag" count as the same header. No
        // header is exempt, not even those HTTP lets a server repeat.
        if (!seen.insert(lower).second) {
            return QStringLiteral("the header %1 twice").arg(served_bytes::shown(name));
        }
        if (lower == "content-type") {
            contentType = value.toByteArray();
        } else if (lower == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok) {
                return QStringLiteral("a Content-Length that is not a number");
            }
        } else if (lower == "transfer-encoding") {
            chunked = value.compare("chunked", Qt::CaseInsensitive) == 0;
        }
    }
    const QByteArrayView body = wire.sliced(end + 4);
    // A given length has to match exactly: "Content-Length: 5" before the six bytes "hello!" is a
    // fault. It is checked even when the head also says chunked.
    if (length && body.size() != *length) {
        return QStringLiteral("a body of %1 bytes where the head says %2")
            .arg(body.size())
            .arg(*length);
    }
    if (!length && !chunked) {
        return QStringLiteral("a head that says neither the body's length nor that it is chunked");
    }
    return bodyFault(contentType, body, markup);
}

}  // namespace pm::test
