#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace pm::platform {

class AssetBundle;

class FontLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Registers font files with the text engine.
class FontRegistrar {
  public:
    virtual ~FontRegistrar() = default;
    // The families the file adds; FontLoadError when the engine refuses it.
    virtual QStringList add(const QByteArray& data) = 0;
};

// Over QFontDatabase::addApplicationFontFromData.
class ApplicationFontRegistrar final : public FontRegistrar {
  public:
    QStringList add(const QByteArray& data) override;
};

class FakeFontRegistrar final : public FontRegistrar {
  public:
    QStringList add(const QByteArray& data) override;
    QList<QByteArray> added;
    bool refuse = false;
    QStringList families{QStringLiteral("Fake")};
};

// Qt 6.4 registers a variable font only as its default instance and has no axis API, so the
// build makes static instances of every family at these weights. A font asset named like
// "fonts/ui/inter/Inter[opsz,wght].ttf" stands for its instances "fonts/ui/inter/Inter-400.ttf"
// and so on; any other name stands for itself.
inline constexpr int kFontWeights[] = {400, 500, 600, 700};
QStringList fontInstancesOf(const QString& asset);

// Registers every instance of a font asset; the families they add. Fails on the first
// instance that is missing or refused.
QStringList registerFontAsset(const AssetBundle& assets, FontRegistrar& registrar,
                              const QString& asset);

// The fonts that ship with the program and are registered at start: Work Sans, Plus Jakarta
// Sans, Geist Mono (figures), Funnel Display (the logo) and the Lucide icons.
QStringList declaredFontAssets();
inline const QString kIconFontAsset = QStringLiteral("fonts/icons/lucide.ttf");

// The icon font: "Lucide", or "Lucide600", its heavy form, which is the same glyphs at weight
// 700 (the file has one weight; the engine emboldens it).
QFont iconFont(const QString& family, qreal pixelSize);

}  // namespace pm::platform
