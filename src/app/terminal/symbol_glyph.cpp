#include "app/terminal/symbol_glyph.h"

#include <QRegularExpression>

namespace pm::app::terminal {

bool isSelfContainedSvg(const QString& svg) {
    if (svg.toUtf8().size() > kMaxGlyphBytes) {
        return false;
    }
    // Any href (plain or namespaced) must point inside the picture or carry its data.
    static const QRegularExpression href(
        QStringLiteral(R"re((?:^|[\s:])href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))re"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = href.globalMatch(svg); it.hasNext();) {
        const auto match = it.next();
        QString value = match.captured(1) + match.captured(2) + match.captured(3);
        value = value.trimmed();
        if (!value.startsWith(u'#') &&
            !value.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) {
            return false;
        }
    }
    // Style sheets can reach outside too: url(...) must name a fragment, @import nothing.
    static const QRegularExpression outsideUrl(QStringLiteral(R"re(url\(\s*['"]?\s*[^#'"\s)])re"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression import(QStringLiteral(R"(@import)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (outsideUrl.match(svg).hasMatch() || import.match(svg).hasMatch()) {
        return false;
    }
    return true;
}

}  // namespace pm::app::terminal
