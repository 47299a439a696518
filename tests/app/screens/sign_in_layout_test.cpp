// The sign-in page as a trader reads it, measured in the fonts of a trader's run: in English,
// German, Finnish, Arabic and Hebrew, at the window widths traders use (a phone's among them) and
// at the default text size and the largest, every provider button shows its label whole inside
// its edges, beside its logo, the row centred and mirrored right to left; the footer's sentences
// read in their language's order (the Latin names in an Arabic or Hebrew sentence where the
// sentence puts them); and the layout probe finds nothing cut, elided, apart or out of order on
// the page.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <cmath>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/screens/landing_page.h"
#include "app/screens/sign_in_screen.h"
#include "app/settings/appearance.h"
#include "app/shell/ui/layout/run_fonts.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/terminal/ui/window_context.h"
#include "entry_fixture.h"
#include "platform/asset_bundle.h"
#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::app::screens {
namespace {

using pm::test::LayoutProbe;

// The brand logos of the build's assets, else squares that fill their box.
std::unique_ptr<platform::AssetBundle> brandLogos() {
#ifdef PLOVERMINT_BUILT_ASSETS
    return std::make_unique<platform::DirectoryAssetBundle>(
        QStringLiteral(PLOVERMINT_BUILT_ASSETS));
#else
    auto assets = std::make_unique<platform::InMemoryAssetBundle>();
    for (const char* brand : {"github", "google", "apple"}) {
        assets->files.insert(QStringLiteral("icons/brands/%1.svg").arg(QLatin1String(brand)),
                             test::solidArt(24, 24));
    }
    return assets;
#endif
}

// The language as the app switches to it, and English again at the end.
class InLanguage {
  public:
    InLanguage(QWidget& window, i18n::AppLocale locale) : window_(window) { use(locale); }
    ~InLanguage() { use(i18n::AppLocale::en); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

  private:
    void use(i18n::AppLocale locale) {
        pm::test::runTask(i18n::LocaleSettings::instance().setLocale(locale));
        i18n::Fmt::setCurrent(i18n::Fmt::forLocale(locale));
        terminal::WindowContext::followDirection(window_, i18n::Fmt::forLocale(locale).rtl());
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window_, &change);
        pm::test::drainEvents();
    }
    QWidget& window_;
};

QRectF windowRectOf(const QWidget& window, const QWidget& widget) {
    return QRectF(QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()));
}

// Where `widget` set the characters of its text across the window, each line's (spaces and
// characters the probe could not place left out), and the words of its lines in their logical
// order with where the middle of each stands.
struct SetText {
    std::vector<double> x;
    double lines = 0;
    // Per line, the middle of each word, in the text's order.
    std::vector<std::vector<std::pair<QString, double>>> words;
};

SetText setTextOf(QWidget& window, const QWidget& widget) {
    SetText set;
    const auto lines = LayoutProbe().linesOf(window, widget);
    set.lines = static_cast<double>(lines.size());
    for (const auto& line : lines) {
        std::vector<std::pair<QString, double>> words;
        QString word;
        std::vector<double> at;
        const auto close = [&] {
            if (!word.isEmpty() && !at.empty()) {
                const auto [least, most] = std::minmax_element(at.begin(), at.end());
                words.emplace_back(word, (*least + *most) / 2);
            }
            word.clear();
            at.clear();
        };
        for (qsizetype i = 0; i < line.text.size(); ++i) {
            const auto& x = i < static_cast<qsizetype>(line.x.size()) ? line.x[i] : std::nullopt;
            if (line.text.at(i).isSpace() || !x) {
                close();
                continue;
            }
            word.append(line.text.at(i));
            at.push_back(*x);
            set.x.push_back(*x);
        }
        close();
        set.words.push_back(std::move(words));
    }
    return set;
}

QString describe(const std::vector<LayoutProbe::Finding>& found) {
    QString all;
    for (const auto& finding : found) {
        all += QStringLiteral("\n  ") + QString::fromStdString(finding.describe());
    }
    return all;
}

class SignInLayoutTest : public ::testing::Test {
  protected:
    SignInLayoutTest() : assets(brandLogos()) {
        runFonts = pm::test::useTheRunsFonts();
        column = new shell::SignInColumn([] {}, [](const auth::SignInFailure&) {},
                                         shell::SignInButtonShape::pill,
                                         {.google = [] { return done(); },
                                          .gitHub = [] { return done(); },
                                          .apple = [] { return done(); },
                                          .assets = assets.get()});
        footer = new SignInFooter();
        page = window.show(new LandingPage(column, footer), 1100, 1000);
    }
    ~SignInLayoutTest() override {
        pm::test::runTask(window.world.appearance.setTextSize(shell::Appearance::kDefaultTextSize));
    }

    static QCoro::Task<bool> done() { co_return false; }

    void lookAt(int width, shell::TextSize size) {
        pm::test::runTask(window.world.appearance.setTextSize(size));
        window.resize(width, 1000);
        pm::test::drainEvents();
    }

    // Every provider button's label: whole, inside the button, beside its logo on the side the
    // window's direction puts it, the row centred.
    void expectLabelsWhole() {
        const bool rtl = window.window.layoutDirection() == Qt::RightToLeft;
        const auto shown = LayoutProbe().texts(window.window);
        for (shell::NativeSignIn* sign : {column->gitHub(), column->google(), column->apple()}) {
            shell::SignInButton* button = sign->button();
            const QString label = button->look().label;
            SCOPED_TRACE(label.toStdString());
            const QRectF edges = windowRectOf(window.window, *button);
            const QRectF logo = QRectF(button->logoRect()).translated(edges.topLeft());
            QRectF set;
            const double pixels = std::lround(shell::SignInButton::kLabelPixelSize *
                                              terminal::WindowContext::textScaleOf(button));
            for (const auto& text : shown) {
                if (text.where == LayoutProbe::pathOf(*button)) {
                    set |= text.rect;
                    EXPECT_NEAR(text.pixels, pixels, 0.5) << "at the window's text size";
                }
            }
            ASSERT_FALSE(set.isEmpty()) << "the label is drawn";
            EXPECT_TRUE(edges.contains(set))
                << "label at " << set.left() << ".." << set.right() << " x " << set.top() << ".."
                << set.bottom() << ", button at " << edges.left() << ".." << edges.right() << " x "
                << edges.top() << ".." << edges.bottom();
            const SetText chars = setTextOf(window.window, *button);
            qsizetype letters = 0;
            for (const QChar c : label) {
                letters += c.isSpace() ? 0 : 1;
            }
            EXPECT_EQ(static_cast<qsizetype>(chars.x.size()), letters)
                << "every letter of the label is set";
            for (const double x : chars.x) {
                EXPECT_TRUE(x > edges.left() && x < edges.right()) << "a letter at " << x;
                EXPECT_TRUE(rtl ? x < logo.left() : x > logo.right())
                    << "a letter at " << x << " on the logo's far side, logo at " << logo.left()
                    << ".." << logo.right();
            }
            const double gap = rtl ? logo.left() - set.right() : set.left() - logo.right();
            EXPECT_LE(gap, shell::SignInButton::kLogoGap + 4) << "the label beside its logo";
            EXPECT_GE(gap, 0) << "the label clear of its logo";
            const QRectF row = set | logo;
            EXPECT_NEAR(row.left() - edges.left(), edges.right() - row.right(), 4)
                << "the row centred";
        }
    }

    // The probe's findings in the widgets whose path names `part` (the page's buttons and footer:
    // "sign-in").
    std::vector<LayoutProbe::Finding> findings(const QString& part) {
        std::vector<LayoutProbe::Finding> found;
        for (auto& finding : LayoutProbe().in(window.window)) {
            if (finding.where.contains(part)) {
                found.push_back(std::move(finding));
            }
        }
        return found;
    }

    test::EntryWindow window;
    std::unique_ptr<platform::AssetBundle> assets;
    bool runFonts = false;
    shell::SignInColumn* column = nullptr;
    SignInFooter* footer = nullptr;
    LandingPage* page = nullptr;
};

TEST_F(SignInLayoutTest, EveryLabelIsWholeBesideItsLogoInEveryDirectionWidthAndTextSize) {
    if (!runFonts) {
        GTEST_SKIP() << "measured in the run's fonts, which this build has not";
    }
    const i18n::AppLocale locales[] = {i18n::AppLocale::en, i18n::AppLocale::de,
                                       i18n::AppLocale::fi, i18n::AppLocale::ar,
                                       i18n::AppLocale::he};
    for (const i18n::AppLocale locale : locales) {
        InLanguage language(window.window, locale);
        for (const int width : {1100, 1440, 400, 360}) {
            for (const shell::TextSize size : {shell::TextSize::large, shell::TextSize::larger}) {
                SCOPED_TRACE(i18n::languageTag(locale).toStdString() + " at " +
                             std::to_string(width) + ", " +
                             shell::textSizeName(size).toStdString());
                lookAt(width, size);
                expectLabelsWhole();
                const auto found = findings(QStringLiteral("sign-in"));
                EXPECT_TRUE(found.empty()) << describe(found).toStdString();
            }
        }
    }
}

// Right to left, the game disclaimer opens with the program's name in Latin letters: the sentence
// still reads from the right, the name first, "(ZLD)" where the sentence has it.
TEST_F(SignInLayoutTest, RightToLeftTheFooterReadsFromTheRightWithItsLatinNamesInPlace) {
    for (const i18n::AppLocale locale : {i18n::AppLocale::ar, i18n::AppLocale::he}) {
        SCOPED_TRACE(i18n::languageTag(locale).toStdString());
        InLanguage language(window.window, locale);
        for (const int width : {1100, 400}) {
            SCOPED_TRACE(width);
            lookAt(width, shell::TextSize::large);
            for (const char* key : {"sign-in-disclaimer", "sign-in-consent"}) {
                SCOPED_TRACE(key);
                auto* label = footer->findChild<QLabel*>(QString::fromLatin1(key));
                ASSERT_NE(label, nullptr);
                const SetText set = setTextOf(window.window, *label);
                ASSERT_GE(set.lines, 1);
                for (const auto& line : set.words) {
                    for (std::size_t i = 1; i < line.size(); ++i) {
                        EXPECT_LT(line[i].second, line[i - 1].second)
                            << '"' << line[i].first.toStdString() << "\" stands right of \""
                            << line[i - 1].first.toStdString() << "\", which comes before it";
                    }
                }
            }
            const auto found = findings(QStringLiteral("sign-in-footer"));
            EXPECT_TRUE(found.empty()) << describe(found).toStdString();
        }
    }
}

}  // namespace
}  // namespace pm::app::screens
