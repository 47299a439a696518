#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>

#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"

using namespace pm::platform;

namespace {

const DirectoryAssetBundle& bundle() {
    static const DirectoryAssetBundle assets(QStringLiteral(PLOVERMINT_BUILT_ASSETS));
    return assets;
}

const char* const kTags[] = {"en", "ar", "da", "de", "es", "fi", "fr", "he",      "hi",     "is",
                             "it", "ja", "ko", "nb", "pt", "ru", "sv", "zh-Hans", "zh-Hant"};
const char* const kLines[] = {"buy_filled",          "sell_filled",     "position_closed",
                              "stop_loss_hit",       "take_profit_hit", "liquidated",
                              "order_placed",        "order_canceled",  "order_rejected",
                              "order_moved",         "stop_loss_set",   "stop_loss_moved",
                              "stop_loss_removed",   "take_profit_set", "take_profit_moved",
                              "take_profit_removed", "trail_on",        "trail_off",
                              "feed_lost",           "feed_stale",      "feed_back"};

}  // namespace

TEST(BuiltAssets, TheProgramFindsTheBuildTreesAssets) {
    EXPECT_EQ(DirectoryAssetBundle::locate(), QStringLiteral(PLOVERMINT_BUILT_ASSETS));
}

TEST(BuiltAssets, EveryLanguageHasEveryVoiceLineAsMp3) {
    int clips = 0;
    for (const char* tag : kTags) {
        for (const char* line : kLines) {
            const QString path = QStringLiteral("voice/%1/%2.mp3").arg(tag, line);
            const QByteArray clip = bundle().read(path);
            // An ID3 tag or an MPEG audio frame, and more than a header's worth of sound.
            const bool mpeg = clip.startsWith("ID3") ||
                              (clip.size() > 1 && static_cast<unsigned char>(clip[0]) == 0xFF &&
                               (static_cast<unsigned char>(clip[1]) & 0xE0) == 0xE0);
            EXPECT_TRUE(mpeg && clip.size() > 1000) << path.toStdString();
            ++clips;
        }
    }
    EXPECT_EQ(clips, 19 * 21);
}

TEST(BuiltAssets, EveryFamilyRegistersUnderItsNameInFourWeights) {
    ApplicationFontRegistrar registrar;
    const struct {
        const char* asset;
        const char* family;
    } fonts[] = {
        {"fonts/app/worksans/WorkSans[wght].ttf", "WorkSans"},
        {"fonts/app/plusjakartasans/PlusJakartaSans[wght].ttf", "PlusJakartaSans"},
        {"fonts/app/geistmono/GeistMono[wght].ttf", "GeistMono"},
        {"fonts/app/funneldisplay/FunnelDisplay[wght].ttf", "FunnelDisplay"},
        {"fonts/ui/inter/Inter[opsz,wght].ttf", "Inter"},
        {"fonts/ui/geist/Geist[wght].ttf", "Geist"},
        {"fonts/ui/ibmplexsans/IBMPlexSans[wdth,wght].ttf", "IBMPlexSans"},
        {"fonts/ui/manrope/Manrope[wght].ttf", "Manrope"},
        {"fonts/ui/dmsans/DMSans[opsz,wght].ttf", "DMSans"},
        {"fonts/ui/figtree/Figtree[wght].ttf", "Figtree"},
        {"fonts/ui/instrumentsans/InstrumentSans[wdth,wght].ttf", "InstrumentSans"},
    };
    for (const auto& font : fonts) {
        const QString family = QString::fromUtf8(font.family);
        EXPECT_EQ(registerFontAsset(bundle(), registrar, QString::fromUtf8(font.asset)),
                  QStringList{family});
        QSet<int> weights;
        for (const QString& style : QFontDatabase::styles(family)) {
            weights.insert(QFontDatabase::weight(family, style));
        }
        EXPECT_EQ(weights, QSet<int>({QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}))
            << font.family;
        for (const int weight : kFontWeights) {
            QFont probe(family);
            probe.setWeight(static_cast<QFont::Weight>(weight));
            const QFontInfo info(probe);
            EXPECT_EQ(info.family(), family);
            EXPECT_EQ(info.weight(), weight) << font.family;
        }
    }
    EXPECT_TRUE(QFontDatabase::isFixedPitch(QStringLiteral("GeistMono")));
}

TEST(BuiltAssets, TheIconFontHasEveryGlyphTheShellUses) {
    const QByteArray data = bundle().read(kIconFontAsset);
    ApplicationFontRegistrar registrar;
    EXPECT_EQ(registrar.add(data), QStringList{QStringLiteral("Lucide")});
    const QRawFont raw(data, 20);
    ASSERT_TRUE(raw.isValid());
    // Navigation: trade, heatmap, rivals, ranks, journal, bot, settings; sign-out.
    for (const char32_t codePoint :
         {0xE24Au, 0xE0FFu, 0xE2B4u, 0xE373u, 0xE596u, 0xE1BBu, 0xE154u, 0xE10Eu}) {
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(codePoint)))
            << std::hex << static_cast<unsigned>(codePoint);
    }
    for (const char* brand : {"google", "github", "apple"}) {
        EXPECT_TRUE(
            bundle().read(QStringLiteral("icons/brands/%1.svg").arg(brand)).contains("<svg"));
    }
}
