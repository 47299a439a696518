#include "app/shell/theme_source.h"

#include <array>

namespace pm::app::shell {

namespace {

class BuiltInThemes final : public ThemeSource {
  public:
    std::optional<ThemeInfo> byId(const QString& id) const override {
        for (const Row& row : kRows) {
            if (id == QLatin1String(row.id)) {
                return ThemeInfo{.id = id,
                                 .brightness = row.brightness,
                                 .chartBackground = row.chartBackground,
                                 .chromeText = row.chromeText};
            }
        }
        return std::nullopt;
    }

  private:
    struct Row {
        const char* id;
        Brightness brightness;
        std::uint32_t chartBackground;
        std::uint32_t chromeText;
    };
    static constexpr std::array<Row, 4> kRows{{
        {"plovermint-dark", Brightness::dark, 0xFF141415, 0xFFE6E4E4},
        {"plovermint-light", Brightness::light, 0xFFFFFFFF, 0xFF141415},
        {"classic-dark", Brightness::dark, 0xFF0F0F0F, 0xE6FFFFFF},
        {"classic-light", Brightness::light, 0xFFFFFFFF, 0xE6000000},
    }};
};

}  // namespace

const ThemeSource& builtInThemes() {
    static const BuiltInThemes themes;
    return themes;
}

}  // namespace pm::app::shell
