#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"

using namespace pm::platform;

TEST(AssetBundle, ReadsPlainRelativePathsInsideItsFolderOnly) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("bundle/voice/en");
    QFile clip(folder.path() + "/bundle/voice/en/buy_filled.mp3");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("ID3");
    clip.close();
    QFile outside(folder.path() + "/secret.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    const DirectoryAssetBundle bundle(folder.path() + "/bundle");
    EXPECT_EQ(bundle.read("voice/en/buy_filled.mp3"), QByteArray("ID3"));
    EXPECT_EQ(bundle.localFile("voice/en/buy_filled.mp3"),
              folder.path() + "/bundle/voice/en/buy_filled.mp3");
    for (const char* path :
         {"../secret.txt", "/etc/passwd", "voice//en/buy_filled.mp3", "voice/./en/buy_filled.mp3",
          "voice\\en\\buy_filled.mp3", "", "voice/en/missing.mp3", "voice/en"}) {
        EXPECT_THROW(bundle.read(QString::fromUtf8(path)), AssetError) << path;
        EXPECT_FALSE(bundle.localFile(QString::fromUtf8(path)).has_value()) << path;
    }
    EXPECT_THROW(DirectoryAssetBundle(QString()).read("voice/en/buy_filled.mp3"), AssetError);
}

TEST(FontRegistrar, AVariableFontAssetStandsForItsFourStaticInstances) {
    EXPECT_EQ(fontInstancesOf("fonts/ui/inter/Inter[opsz,wght].ttf"),
              QStringList({"fonts/ui/inter/Inter-400.ttf", "fonts/ui/inter/Inter-500.ttf",
                           "fonts/ui/inter/Inter-600.ttf", "fonts/ui/inter/Inter-700.ttf"}));
    EXPECT_EQ(fontInstancesOf(kIconFontAsset), QStringList{kIconFontAsset});

    InMemoryAssetBundle assets;
    for (const QString& instance : fontInstancesOf("fonts/ui/geist/Geist[wght].ttf")) {
        assets.files.insert(instance, instance.toUtf8());
    }
    FakeFontRegistrar registrar;
    registrar.families = {"Geist"};
    EXPECT_EQ(registerFontAsset(assets, registrar, "fonts/ui/geist/Geist[wght].ttf"),
              QStringList{"Geist"});
    EXPECT_EQ(registrar.added.size(), 4);
    EXPECT_THROW(registerFontAsset(assets, registrar, "fonts/ui/inter/Inter[opsz,wght].ttf"),
                 AssetError);
    registrar.refuse = true;
    EXPECT_THROW(registerFontAsset(assets, registrar, "fonts/ui/geist/Geist[wght].ttf"),
                 FontLoadError);

    EXPECT_EQ(iconFont("Lucide600", 20).weight(), QFont::Bold);
    EXPECT_EQ(iconFont("Lucide", 20).family(), QStringLiteral("Lucide"));
}
