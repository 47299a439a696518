/*
 * Loads font files into Qt's font database and builds the icon font. registerFontAsset() expands
 * an asset name into its static instances, reads each from the bundle and registers it in turn. An
 * exception stops the loop, but instances registered before it stay registered.
 */
#include "platform/font_registrar.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include "platform/asset_bundle.h"

namespace pm::platform {

QStringList ApplicationFontRegistrar::add(const QByteArray& data) {
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
        throw FontLoadError("fonts: the text engine refused a font file");
    }
    return QFontDatabase::applicationFontFamilies(id);
}

QStringList FakeFontRegistrar::add(const QByteArray& data) {
    if (refuse) {
        throw FontLoadError("fonts: refused");
    }
    added.append(data);
    return families;
}

QStringList fontInstancesOf(const QString& asset) {
    // "WorkSans[wght].ttf" gives the stem "WorkSans", and so "WorkSans-400.ttf" to
    // "WorkSans-700.ttf".
    static const QRegularExpression variable(QStringLiteral("^(.*)\\[[a-z,]+\\]\\.ttf$"));
    const QRegularExpressionMatch match = variable.match(asset);
    if (!match.hasMatch()) {
        return {asset};
    }
    QStringList instances;
    for (const int weight : kFontWeights) {
        instances.append(match.captured(1) + QLatin1Char('-') + QString::number(weight) +
                         QStringLiteral(".ttf"));
    }
    return instances;
}

QStringList registerFontAsset(const AssetBundle& assets, FontRegistrar& registrar,
                              const QString& asset) {
    QStringList families;
    for (const QString& instance : fontInstancesOf(asset)) {
        for (const QString& family : registrar.add(assets.read(instance))) {
            // Weights of one family can report the same name, so each name is kept once.
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}

// Four variable fonts at four weights plus the icon file make 17 files to read.
QStringList declaredFontAssets() {
    return {QStringLiteral("fonts/app/worksans/WorkSans[wght].ttf"),
            QStringLiteral("fonts/app/plusjakartasans/PlusJakartaSans[wght].ttf"),
            QStringLiteral("fonts/app/geistmono/GeistMono[wght].ttf"),
            QStringLiteral("fonts/app/funneldisplay/FunnelDisplay[wght].ttf"), kIconFontAsset};
}

QFont iconFont(const QString& family, qreal pixelSize) {
    QFont font(QStringLiteral("Lucide"));
    // QFont needs a pixel size above zero: 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(family == QStringLiteral("Lucide600") ? QFont::Bold : QFont::Normal);
    // Without merging, a glyph the icon font lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

}  // namespace pm::platform
