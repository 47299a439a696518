#pragma once

// The fonts a trader's run draws in, for the layout tests that measure texts as a trader sees
// them.

#include <QString>
#include <QStringList>

#include "app/fonts/fonts.h"
#include "app/settings/appearance.h"
#include "platform/asset_bundle.h"
#include "platform/font_registrar.h"

namespace pm::test {

// Registers, once, the fonts the program registers at start from the build's assets: the fonts
// declared with the program (Work Sans, Plus Jakarta Sans, Geist Mono for figures, Funnel
// Display, the Lucide icons) and the default interface font, Figtree. Without them every text
// falls back to the system's fonts, whose widths are not the run's. False in a build without
// assets, or when a file cannot be read or registered.
inline bool useTheRunsFonts() {
#ifdef PLOVERMINT_BUILT_ASSETS
    static const bool registered = [] {
        const platform::DirectoryAssetBundle assets(QStringLiteral(PLOVERMINT_BUILT_ASSETS));
        platform::ApplicationFontRegistrar registrar;
        QStringList all = platform::declaredFontAssets();
        all.append(*app::fonts::uiFontFor(app::shell::Appearance::kDefaultFont).asset);
        try {
            for (const QString& asset : all) {
                platform::registerFontAsset(assets, registrar, asset);
            }
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }();
    return registered;
#else
    return false;
#endif
}

}  // namespace pm::test
