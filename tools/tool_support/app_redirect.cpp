#include "tool_support/app_redirect.h"

#include <QStringView>

namespace pm::tools {

namespace {

bool isAsciiLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// What an address holds as it is: letters and digits, "-._~", the delimiters and "%" of an
// escape. A browser drops tabs and line breaks wherever they stand and reads a backslash as a
// slash, so that an address holding one would not be the one checked.
bool isAddressCharacter(QChar c) {
    static constexpr QStringView kOthers = u"-._~:/?#[]@!$&'()*+,;=%";
    return isAsciiLetterOrDigit(c.unicode()) || kOthers.contains(c);
}

std::optional<QString> characterRefusal(const QString& address) {
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (!isAddressCharacter(c)) {
            return QStringLiteral(
                       "holds a character that an address does not hold as it is (a "
                       "space, a line break, a backslash, a letter beyond ASCII): "
                       "U+%1")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        }
        if (c == u'%' &&
            !(i + 2 < address.size() && isHexDigit(address[i + 1]) && isHexDigit(address[i + 2]))) {
            return QStringLiteral("holds a \"%\" that escapes no character");
        }
    }
    return std::nullopt;
}

// The part of `rest` (what follows "//") that names the host, where a browser ends it.
QStringView authorityOf(QStringView rest) {
    qsizetype end = rest.size();
    for (const char16_t delimiter : {u'/', u'?'}) {
        const qsizetype at = rest.indexOf(delimiter);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return rest.first(end);
}

QString userPartRefusal() {
    return QStringLiteral(
        "holds a user part (\"…@\" before its host), which sends the browser to the host after "
        "it");
}

std::optional<QString> loopbackRefusal(QStringView address) {
    if (!address.startsWith(u"http://")) {
        return QStringLiteral("names no host: an address on 127.0.0.1 begins \"http://\"");
    }
    const QStringView authority = authorityOf(address.sliced(7));
    if (authority.contains(u'@')) {
        return userPartRefusal();
    }
    // An IPv6 host stands in brackets, its own colons in them.
    const qsizetype hostEnd = authority.startsWith(u'[') ? authority.indexOf(u']') + 1 : 0;
    const qsizetype colon = authority.indexOf(u':', hostEnd);
    const QStringView host = colon < 0 ? authority : authority.first(colon);
    if (host != QLatin1String(kLoopbackHost)) {
        return QStringLiteral(
                   "goes to \"%1\", not to 127.0.0.1 (the loopback address itself: a name such as "
                   "\"localhost\" may lead elsewhere)")
            .arg(host);
    }
    if (colon >= 0) {
        const QStringView port = authority.sliced(colon + 1);
        bool number = port.size() <= 5 && !port.isEmpty();
        for (const QChar c : port) {
            number = number && c.isDigit() && c.unicode() < 0x80;
        }
        const int value = number ? port.toInt() : 0;
        if (value < 1 || value > 65535) {
            return QStringLiteral("has no port of 1 to 65535 after its host");
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> appRedirectRefusal(const QString& address) {
    if (std::optional<QString> refused = characterRefusal(address)) {
        return refused;
    }
    if (address.contains(u'#')) {
        return QStringLiteral("must not include a fragment (\"#…\")");
    }
    const qsizetype colon = address.indexOf(u':');
    const QStringView scheme = colon < 0 ? QStringView() : QStringView(address).first(colon);
    if (scheme == QLatin1String(kAppScheme)) {
        const QStringView rest = QStringView(address).sliced(colon + 1);
        if (rest.startsWith(u"//") && authorityOf(rest.sliced(2)).contains(u'@')) {
            return userPartRefusal();
        }
        return std::nullopt;
    }
    if (scheme != u"http") {
        return QStringLiteral(
            "is neither an address on 127.0.0.1 (\"http://127.0.0.1:<port>/…\") nor one of "
            "PloverMint's own scheme (\"plovermint:\")");
    }
    return loopbackRefusal(address);
}

}  // namespace pm::tools
