/*
 * Shows the app's settings as a column of sections and hands each change to the service that holds
 * it. The services keep the truth: a switch, choice or language pick goes through runSwitch, which
 * waits for the service and then refreshes the controls from it. Fixed texts are set by functions
 * that keepTexts stores and retranslate runs again. Sections that depend on the account or the
 * floor are made and removed in refreshServerSections, while applyNarrow, applyTextScale and
 * applyTheme pass width, text scale and colours down to whatever sections exist at the time.
 */
#include "app/screens/settings_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/chat/chat_controller.h"
#include "app/email/emails.h"
#include "app/fonts/ui/font_setting.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/push/push.h"
#include "app/screens/settings_sections.h"
#include "app/settings/appearance.h"
#include "app/settings/consent.h"
#include "app/settings/language.h"
#include "app/settings/theme_resolver.h"
#include "app/settings/ui/avatars.h"
#include "app/sound/voice.h"
#include "app/strategy/assistant/open_router.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/panel_wheel.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/segmented_choice.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/whole_rows_scroll_area.h"
#include "app/terminal/ui/window_context.h"
#include "app/theme/theme_picker.h"
#include "core/detach.h"
#include "core/failures.h"

namespace pm::app::screens {

namespace {

using terminal::argb;
using terminal::SegmentedChoice;
using terminal::ui::ToggleSwitch;

// These are code points from Unicode's private use area: they have a shape only in the icon font
// that draws them, and in another font they show nothing useful.
constexpr char16_t kTrashGlyph = 0xE18E;
constexpr char16_t kPaletteGlyph = 0xE1DD;
constexpr char16_t kSunMoonGlyph = 0xE2B2;
constexpr char16_t kLanguagesGlyph = 0xE0FE;
constexpr char16_t kTextGlyph = 0xE198;
constexpr char16_t kVolumeGlyph = 0xE1AB;
constexpr char16_t kInfoGlyph = 0xE0F9;
constexpr char16_t kChartGlyph = 0xE2A3;
constexpr char16_t kBugGlyph = 0xE20C;
constexpr char16_t kTermsGlyph = 0xE0CC;
constexpr char16_t kPrivacyGlyph = 0xE1FF;
constexpr char16_t kLinkGlyph = 0xE0B9;

// The position in this array is the position in the control, both when a choice is made and when
// refresh selects one. modeLabels() must list its texts in the same order.
constexpr shell::ThemeMode kModes[] = {shell::ThemeMode::system, shell::ThemeMode::light,
                                       shell::ThemeMode::dark};
// textSizeLabels() loops over this array, so its order is set here alone.
constexpr shell::TextSize kTextSizes[] = {shell::TextSize::small, shell::TextSize::standard,
                                          shell::TextSize::large, shell::TextSize::larger};

QFont scaledFont(const QWidget* widget, double pixels, QFont::Weight weight) {
    QFont font = widget->font();
    // The scaled size is rounded, so 13.75 becomes 14, and kept at 1 or more because Qt refuses a
    // pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(scaledPixels(widget, pixels)))));
    font.setWeight(weight);
    return font;
}

// An outlined button whose text is drawn in the theme's down colour: the account's dangerous
// actions. Painted, so a theme change needs no style sheet.
class DangerButton final : public QPushButton {
  public:
    DangerButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        // A later setText does not change the accessible name, so the code that translates the
        // button sets both.
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // Measured with the font that paintEvent draws with, not the widget's own. The label gets
        // 14 on each side, and the height is at least 32: a text 15 high gives 29 and so 32, one
        // 20 high gives 34.
        const QFontMetrics metrics(labelFont());
        return {metrics.horizontalAdvance(text()) + 28, std::max(32, metrics.height() + 14)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const TerminalTheme theme = terminal::WindowContext::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = theme.radii().md;
        QColor fill = argb(theme.chrome.highlight);
        // Away from the mouse the highlight becomes fully transparent, so the page behind shows
        // and only the border and text remain.
        fill.setAlphaF(underMouse() ? fill.alphaF() : 0);
        painter.setPen(QPen(argb(theme.chrome.border), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setFont(labelFont());
        painter.setPen(argb(theme.chart->down));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    QFont labelFont() const { return scaledFont(this, 12, QFont::DemiBold); }
};

QString localeLabel(i18n::AppLocale locale) {
    using i18n::AppLocale;
    switch (locale) {
        case AppLocale::en:
            return QStringLiteral("English");
        case AppLocale::ar:
            return QStringLiteral("العربية");
        case AppLocale::da:
            return QStringLiteral("Dansk");
        case AppLocale::de:
            return QStringLiteral("Deutsch");
        case AppLocale::es:
            return QStringLiteral("Español");
        case AppLocale::fi:
            return QStringLiteral("Suomi");
        case AppLocale::fr:
            return QStringLiteral("Français");
        case AppLocale::he:
            return QStringLiteral("עברית");
        case AppLocale::hi:
            return QStringLiteral("हिन्दी");
        case AppLocale::icelandic:
            return QStringLiteral("Íslenska");
        case AppLocale::it:
            return QStringLiteral("Italiano");
        case AppLocale::ja:
            return QStringLiteral("日本語");
        case AppLocale::ko:
            return QStringLiteral("한국어");
        case AppLocale::nb:
            return QStringLiteral("Norsk bokmål");
        case AppLocale::pt:
            return QStringLiteral("Português (Brasil)");
        case AppLocale::ru:
            return QStringLiteral("Русский");
        case AppLocale::sv:
            return QStringLiteral("Svenska");
        case AppLocale::zhHans:
            return QStringLiteral("简体中文");
        case AppLocale::zhHant:
            return QStringLiteral("繁體中文");
    }
    // Reached only by a value that no case names. With no default in the switch, a compiler can
    // warn when a new locale has no label.
    return languageTag(locale);
}

ToggleSwitch* makeSwitch(const QString& key, QWidget* parent) {
    // Starts off; the screen's first refresh sets the state that the service holds.
    auto* toggle = new ToggleSwitch(false, parent);
    toggle->setObjectName(key);
    return toggle;
}

SettingRow* settingRow(char16_t icon, QWidget* control, const QString& label,
                       const std::optional<QString>& hint) {
    auto* row = new SettingRow(icon, control);
    // The builders pass an empty label here and fill it through keepTexts, so that a language
    // change can set it again.
    row->setTexts(label, hint);
    return row;
}

}  // namespace

// --- AccountRow --------------------------------------------------------------------------------

AccountRow::AccountRow(auth::Identity& identity, shell::AccountDialogOptions dialogs,
                       HandleFetch gitHubHandle, QWidget* parent)
    : QWidget(parent),
      identity_(identity),
      dialogs_(dialogs),
      fetchHandle_(std::move(gitHubHandle)) {
    setObjectName(QStringLiteral("settings-account"));
    avatar_ = new shell::TraderAvatar(identity_, 44, {}, this);
    textBlock_ = new QWidget(this);
    auto* lines = new QVBoxLayout(textBlock_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    name_ = new QLabel(textBlock_);
    name_->setObjectName(QStringLiteral("settings-account-name"));
    name_->setTextFormat(Qt::PlainText);
    line_ = new terminal::WrappedLabel(textBlock_);
    line_->setObjectName(QStringLiteral("settings-account-floor-name"));
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    // Both lines start beside the avatar, the handle too (it reads left to right).
    terminal::keepAtStart(*name_);
    terminal::keepAtStart(*line_);
    lines->addWidget(name_);
    lines->addWidget(line_);
    signOut_ = new DangerButton(i18n::t().settings.account.signOut(), this);
    signOut_->setObjectName(QStringLiteral("settings-sign-out"));
    connect(signOut_, &QPushButton::clicked, this,
            [this] { core::detach(signOut(), QStringLiteral("settings: signing out: ")); });
    // Signing in, signing out or a new name reaches the row through this listener, which lasts as
    // long as its handle.
    listening_ = identity_.addListener([this] { refresh(); });
    // The row has no layout yet, so this call passes the early return in setNarrow and builds the
    // first one.
    setNarrow(false);
    refresh();
}

// Lays the same three widgets out again: side by side, or with the button below when narrow.
// Without a change of state it returns early, since applyNarrow on the screen calls it often.
void AccountRow::setNarrow(bool narrow) {
    if (layout() != nullptr && narrow == narrow_) {
        return;
    }
    narrow_ = narrow;
    // A widget takes a new layout only after the old one is gone. Deleting a layout does not
    // delete the widgets in it; they stay children of the row and are added again below.
    delete layout();
    auto* top = new QHBoxLayout();
    top->setSpacing(14);
    top->addWidget(avatar_, 0, Qt::AlignVCenter);
    top->addWidget(textBlock_, 1);
    if (narrow_) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        column->addLayout(top);
        column->addWidget(signOut_, 0, Qt::AlignLeading);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        row->addLayout(top, 1);
        row->addWidget(signOut_, 0, Qt::AlignVCenter);
    }
}

void AccountRow::refresh() {
    const auto& texts = i18n::t().settings.account;
    const std::optional<QString>& name = identity_.name();
    // The public name is another trader's text as far as the view knows: plain, isolated.
    name_->setText(name ? i18n::Fmt::current().ltr(QStringLiteral("@") + *name) : texts.signedIn());
    const QString with = identity_.signedInWith();
    if (identity_.github() && name) {
        // Must come before floorNameLine: for a new name it clears the old handle, so the line
        // does not match one trader's handle with another's name.
        askHandle(*name);
    }
    line_->setText(floorNameLine(with));
    signOut_->setText(texts.signOut());
    signOut_->setAccessibleName(signOut_->text());
    applyFonts();
}

// Picks one of three lines. With the name "trader1", an unknown or empty handle gives the plain
// username line, the handle "trader1" gives the GitHub line, and "Trader1" gives the line that
// names the handle, because the comparison respects case.
QString AccountRow::floorNameLine(const QString& signedInWith) const {
    const auto& texts = i18n::t().settings.account;
    const std::optional<QString>& name = identity_.name();
    // Until the handle is known (or where the floor gave none), the line claims nothing of it:
    // the username is the floor name either way.
    const bool known =
        identity_.github() && name && handleAskedFor_ == name && handle_ && !handle_->isEmpty();
    if (!known) {
        return texts.floorNameUsername({.signedInWith = signedInWith});
    }
    if (*handle_ == *name) {
        return texts.floorNameGithub({.signedInWith = signedInWith});
    }
    // The handle is outside text, shown as another trader's name is: plain, and one isolated
    // left-to-right run in a right-to-left line.
    return texts.floorNameNotHandle(
        {.handle = i18n::Fmt::current().ltr(*handle_), .signedInWith = signedInWith});
}

void AccountRow::applyFonts() {
    name_->setFont(scaledFont(this, 15, QFont::DemiBold));
    line_->setFont(scaledFont(this, 11, QFont::Normal));
    // The button measures its label in sizeHint with a scaled font, so the layout has to ask for
    // its size again.
    signOut_->updateGeometry();
    signOut_->update();
}

void AccountRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void AccountRow::applyTheme(const TerminalTheme& theme) {
    terminal::setWindowTextColour(name_, argb(theme.chrome.text));
    terminal::setWindowTextColour(line_, textSoftOf(theme));
    // The button reads the theme as it paints, so a repaint is enough.
    signOut_->update();
}

// Asks once for each name in a row. loadHandle ends in refresh, which comes back here, so without
// the check against handleAskedFor_ each answer would start the next request.
void AccountRow::askHandle(const QString& name) {
    if (!fetchHandle_ || handleAskedFor_ == name) {
        return;
    }
    // Set before the request starts, so that a refresh during the wait finds the name already
    // asked for.
    handleAskedFor_ = name;
    handle_.reset();
    core::detach(loadHandle(name), QStringLiteral("settings: reading the GitHub handle: "));
}

// The name is taken by value because the coroutine outlives the call that started it, and a
// reference could point to a name that has since changed.
QCoro::Task<void> AccountRow::loadHandle(QString name) {
    // The row may be destroyed during the wait, so members may be used after it only once this
    // pointer has been checked.
    QPointer<AccountRow> self(this);
    QString handle = co_await fetchHandle_();
    // An answer for a name the row no longer shows (another trader signed in) is dropped.
    if (!self || handleAskedFor_ != name) {
        co_return;
    }
    handle_ = std::move(handle);
    refresh();
}

QCoro::Task<void> AccountRow::signOut() {
    QPointer<AccountRow> self(this);
    co_await shell::confirmSignOut(this, dialogs_);
    if (!self) {
        co_return;
    }
}

// --- TextPreview -------------------------------------------------------------------------------

namespace {

constexpr int kPreviewMarginX = 16;
constexpr int kPreviewMarginTop = 4;
constexpr int kPreviewMarginBottom = 14;
constexpr int kPreviewPadX = 12;
constexpr int kPreviewPadY = 10;
constexpr int kPreviewGap = 12;
constexpr int kPreviewLineGap = 6;
constexpr double kPreviewIcon = 15;

}  // namespace

TextPreview::TextPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings-text-preview"));
    // Takes all the width it is offered; the height follows from whether the two groups fit on one
    // line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString TextPreview::priceText() const {
    return i18n::Fmt::current().number(kPrice, 2);
}

QString TextPreview::changeText() const {
    return i18n::Fmt::current().percent(kChange, {.decimals = 2, .signed_ = true});
}

QFont TextPreview::symbolFont() const {
    return scaledFont(this, 12, QFont::DemiBold);
}

QFont TextPreview::nameFont() const {
    return scaledFont(this, 11, QFont::Normal);
}

// Adds the icon with its gap, the symbol, the space and the full contract name. The name is
// measured uncut, so the preview wraps before it starts to shorten the name for lack of room.
double TextPreview::leftGroupWidth() const {
    const double icon = scaledPixels(this, kPreviewIcon);
    return icon * (1 + terminal::SymbolCell::kGapRatio) +
           QFontMetricsF(symbolFont()).horizontalAdvance(kSymbol) + kPreviewGap +
           QFontMetricsF(nameFont()).horizontalAdvance(kName);
}

// Measured with the theme's number font, the same that paintEvent uses. The texts are formatted
// for the current language, so the width can change with it.
double TextPreview::rightGroupWidth() const {
    const TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QFont number = theme.number({.size = scaledPixels(this, 12)}).font;
    const QFontMetricsF metrics(number);
    return metrics.horizontalAdvance(priceText()) + kPreviewGap +
           metrics.horizontalAdvance(changeText());
}

bool TextPreview::wraps(int width) const {
    // The margins and paddings take 56 in all, so a width of 400 leaves 344. Groups of 200 and 120
    // need 332 with the gap and stay on one line; 200 and 150 need 362 and wrap.
    const double inner = width - 2.0 * kPreviewMarginX - 2.0 * kPreviewPadX;
    return leftGroupWidth() + kPreviewGap + rightGroupWidth() > inner;
}

int TextPreview::heightForWidth(int width) const {
    // A line is as high as the taller of text and icon. With 16, one line gives 4 + 14 + 20 + 16 =
    // 54, and two lines give 38 + 32 + 6 = 76.
    const int line = std::max(QFontMetrics(symbolFont()).height(),
                              static_cast<int>(std::ceil(scaledPixels(this, kPreviewIcon))));
    const int lines = wraps(width) ? 2 * line + kPreviewLineGap : line;
    return kPreviewMarginTop + kPreviewMarginBottom + 2 * kPreviewPadY + lines;
}

QSize TextPreview::sizeHint() const {
    return {400, heightForWidth(400)};
}

void TextPreview::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kPreviewMarginX + 0.5, kPreviewMarginTop + 0.5,
                                               -kPreviewMarginX - 0.5, -kPreviewMarginBottom - 0.5);
    const double radius = theme.radii().sm;
    painter.setPen(QPen(argb(theme.chrome.divider), 1.0));
    painter.setBrush(argb(theme.chrome.sunken));
    painter.drawRoundedRect(box, radius, radius);

    const QRectF inner = box.adjusted(kPreviewPadX, kPreviewPadY, -kPreviewPadX, -kPreviewPadY);
    // The same test that heightForWidth makes, so the number of lines drawn agrees with the height
    // that was asked for.
    const bool twoLines = wraps(width());
    const double line = twoLines ? (inner.height() - kPreviewLineGap) / 2 : inner.height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Flips a box within the inner area, not the whole widget. With an area from 28 to 372, a box
    // from 28 to 100 lands at 300 to 372.
    const auto place = [&](double x, double y, double w) {
        QRectF at(x, y, w, line);
        if (rtl) {
            at.moveLeft(inner.left() + inner.right() - at.right());
        }
        return at;
    };
    // The symbol and the contract's name at the start.
    const double icon = scaledPixels(this, kPreviewIcon);
    const double symbolWidth = icon * (1 + terminal::SymbolCell::kGapRatio) +
                               QFontMetricsF(symbolFont()).horizontalAdvance(kSymbol) + 1;
    // A theme may leave out the strong text colour; the normal chart text colour then stands in.
    const terminal::TextStyle symbolStyle{
        .font = symbolFont(), .color = argb(theme.chart->textStrong.value_or(theme.chart->text))};
    terminal::SymbolCell::paint(painter, place(inner.left(), inner.top(), symbolWidth), kSymbol,
                                symbolStyle, icon, terminal::SymbolIconLook::of(theme));
    const double nameLeft = inner.left() + symbolWidth + kPreviewGap;
    // On one line the name ends a gap before the price; on two it may run to the edge. The floor
    // of 0 keeps the width from going negative when the symbol already takes the room.
    const double nameRoom =
        twoLines ? inner.right() - nameLeft
                 : std::max(0.0, inner.right() - rightGroupWidth() - kPreviewGap - nameLeft);
    painter.setFont(nameFont());
    painter.setPen(textSoftOf(theme));
    // The side is already chosen from the layout direction, and AlignAbsolute keeps Qt from
    // swapping left and right a second time.
    painter.drawText(
        place(nameLeft, inner.top(), nameRoom),
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
        QFontMetrics(nameFont()).elidedText(kName, Qt::ElideRight, static_cast<int>(nameRoom)));
    // The price and its change at the end (of the second line when wrapped).
    const terminal::TextStyle number = theme.number({.size = scaledPixels(this, 12)});
    const QFontMetricsF metrics(number.font);
    const double top = twoLines ? inner.top() + line + kPreviewLineGap : inner.top();
    const double changeWidth = metrics.horizontalAdvance(changeText()) + 1;
    const double priceWidth = metrics.horizontalAdvance(priceText()) + 1;
    // The second group is laid out from the far edge inwards: first the change, then the price
    // before it.
    const double changeLeft = inner.right() - changeWidth;
    const double priceLeft = changeLeft - kPreviewGap - priceWidth;
    painter.setFont(number.font);
    painter.setPen(number.color);
    painter.drawText(place(priceLeft, top, priceWidth), Qt::AlignCenter, priceText());
    // The colour does not look at the sign, so the sample change has to stay a rise.
    painter.setPen(argb(theme.chart->up));
    painter.drawText(place(changeLeft, top, changeWidth), Qt::AlignCenter, changeText());
}

// --- LegalRow ----------------------------------------------------------------------------------

LegalRow::LegalRow(shell::LegalDoc doc, QWidget* parent) : QAbstractButton(parent), doc_(doc) {
    setObjectName(QStringLiteral("legal-") + doc_.page());
    setText(doc_.title());
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LegalRow::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The row translates itself, so buildAbout gives keepTexts nothing for it. The title is
        // held as the button's text, which paintEvent and the accessible name both read.
        setText(doc_.title());
        setAccessibleName(text());
    }
}

QSize LegalRow::sizeHint() const {
    const QFontMetrics metrics(scaledFont(this, 13, QFont::Medium));
    // The 24 matches the insets of 12 above and below in paintEvent, so a large text scale makes
    // the row grow instead of cutting its title.
    return {240, std::max(kMinHeight, metrics.height() + 24)};
}

void LegalRow::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(16, 12, -16, -12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto place = [&](QRectF box) {
        if (rtl) {
            box.moveLeft(area.left() + area.right() - box.right());
        }
        return box;
    };
    const QColor soft = textSoftOf(theme);
    const double centre = area.center().y();
    terminal::ui::drawGlyph(painter, place(QRectF(area.left(), centre - 8, 16, 16)),
                            doc_.value() == shell::LegalDoc::terms ? kTermsGlyph : kPrivacyGlyph,
                            soft, 16);
    terminal::ui::drawGlyph(painter, place(QRectF(area.right() - 16, centre - 8, 16, 16)),
                            kLinkGlyph, soft, 16);
    const QFont title = scaledFont(this, 13, QFont::Medium);
    painter.setFont(title);
    painter.setPen(argb(theme.chrome.text));
    const QRectF titleBox =
        place(QRectF(area.left() + 24, area.top(), area.width() - 48, area.height()));
    painter.drawText(
        titleBox, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
        QFontMetrics(title).elidedText(text(), Qt::ElideRight, static_cast<int>(titleBox.width())));
}

// --- SettingsScreen ----------------------------------------------------------------------------

SettingsScreen::Services SettingsScreen::Services::fromProcess() {
    // Points at process-wide instances that the screen does not own. Fields not named here keep
    // their defaults; without openLegal the legal rows open the document themselves, and without
    // chat chatSource asks the current floor.
    return {
        .appearance = &shell::Appearance::instance(),
        .language = &shell::Language::instance(),
        .voice = &sound::Voice::instance(),
        .analytics = &shell::Analytics::instance(),
        .crashReports = &shell::CrashReports::instance(),
        .identity = &auth::Identity::instance(),
        .push = &push::Push::instance(),
        .emails = &email::Emails::instance(),
        .openRouter = &strategy::OpenRouter::instance(),
        .admin = AdminCalls::fromProcess(),
        .gitHubHandle = [] { return auth::client().username.gitHubHandle(); },
    };
}

SettingsScreen::SettingsScreen(bool page, QWidget* parent)
    : SettingsScreen(Services::fromProcess(), page, parent) {}

SettingsScreen::SettingsScreen(Services services, bool page, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), page_(page) {
    setObjectName(QStringLiteral("settings-screen"));
    // Everything below uses the widgets made here, so building comes before the first listener and
    // the first refresh.
    build();
    // These services, and the language below, are used without a check and must not be null. Push,
    // emails and the assistant's connection may be: refreshServerSections tests them.
    for (core::ChangeNotifier* source : std::initializer_list<core::ChangeNotifier*>{
             services_.appearance, services_.voice, services_.analytics, services_.crashReports,
             services_.identity}) {
        listening_.push_back(source->addListener([this] { refresh(); }));
    }
    // A new language moves the drop-down here; the texts themselves follow from the LanguageChange
    // event, which runs retranslate.
    listening_.push_back(services_.language->addListener([this] { refreshLanguage(); }));
    refresh();
    applyNarrow();
    applyTheme();
}

SettingsScreen::~SettingsScreen() = default;

NotificationSettings* SettingsScreen::notifications() const {
    // Null while the section is absent. Callers should not keep the pointer, since
    // refreshServerSections may delete the section later.
    return notifications_.data();
}

EmailSettings* SettingsScreen::emails() const {
    return emails_.data();
}

ChatSettings* SettingsScreen::chat() const {
    return chat_.data();
}

void SettingsScreen::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    scroll_ = new terminal::WholeRowsScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settings-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    root->addWidget(scroll_);
    buildContent();
}

void SettingsScreen::buildContent() {
    auto* inner = new QWidget();
    inner->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(inner);
    column_ = new QWidget(inner);
    column_->setMaximumWidth(kMaxColumnWidth);
    // The column alone has a stretch factor, so it grows first. Once it reaches its maximum width,
    // the two equal stretches share the rest and centre it.
    centring->addStretch(0);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    buildColumn();
    scroll_->setWidget(inner);
    // After setWidget, which turns the content's own background on: the page's shows.
    inner->setAutoFillBackground(false);
}

// Runs the setter at once, so the first texts and later translations take the same path. The
// setters hold plain widget pointers and are never removed, so they suit only widgets that live as
// long as the screen, not the sections that come and go.
void SettingsScreen::keepTexts(std::function<void()> setTexts) {
    setTexts();
    textSetters_.push_back(std::move(setTexts));
}

void SettingsScreen::retranslate() {
    for (const std::function<void()>& setTexts : textSetters_) {
        setTexts();
    }
    // Covers the texts that have no setter, such as the page title.
    refresh();
}

void SettingsScreen::buildColumn() {
    title_ = new QLabel(column_);
    title_->setObjectName(QStringLiteral("settings-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setContentsMargins(0, 0, 0, 24);
    columnLayout_->addWidget(title_);
    columnLayout_->addWidget(buildAccount());
    columnLayout_->addWidget(buildAppearance());
    soundSection_ = buildSound();
    columnLayout_->addWidget(soundSection_);
    aboutSection_ = buildAbout();
    columnLayout_->addWidget(aboutSection_);
    // Takes up the spare height, so that the sections stay together at the top of a tall window.
    columnLayout_->addStretch(1);
}

SettingsSection* SettingsScreen::buildAccount() {
    auto* section = new SettingsSection(QString(), kUserGlyph, std::nullopt, column_);
    section->setObjectName(QStringLiteral("settings-account-section"));
    account_ =
        new AccountRow(*services_.identity, services_.accountDialogs, services_.gitHubHandle);
    section->addChild(account_);
    auto* remove = new DangerButton(QString(), nullptr);
    remove->setObjectName(QStringLiteral("settings-delete-account"));
    connect(remove, &QPushButton::clicked, this, [this] {
        core::detach(shell::confirmDeleteAccount(this, services_.accountDialogs),
                     QStringLiteral("settings: deleting the account: "));
    });
    auto* row = settingRow(kTrashGlyph, remove, QString(), std::nullopt);
    section->addChild(row);
    keepTexts([section, remove, row] {
        const auto& texts = i18n::t().settings.account;
        section->setTitle(texts.title(), std::nullopt);
        remove->setText(texts.deleteAccountButton());
        remove->setAccessibleName(remove->text());
        // The button's width follows its text, which has just changed.
        remove->updateGeometry();
        row->setTexts(texts.deleteAccount(), texts.deleteAccountHint());
    });
    return section;
}

namespace {

// In the order of kModes, since the two are matched by index.
QStringList modeLabels() {
    const auto& mode = i18n::t().appearance.mode;
    return {mode.system(), mode.light(), mode.dark()};
}

QStringList textSizeLabels() {
    QStringList sizes;
    for (const shell::TextSize size : kTextSizes) {
        sizes << shell::textSizeLabel(size);
    }
    return sizes;
}

}  // namespace

SettingsSection* SettingsScreen::buildAppearance() {
    auto* section = new SettingsSection(QString(), kPaletteGlyph, std::nullopt, column_);
    section->setObjectName(QStringLiteral("settings-appearance"));
    mode_ = new SegmentedChoice(modeLabels(), -1, false);
    mode_->setObjectName(QStringLiteral("settings-mode"));
    mode_->onChanged = [this](int index) {
        // The control has already moved. If the service fails to store the mode, the refresh in
        // runSwitch puts the control back.
        core::detach(
            runSwitch(services_.appearance->setMode(kModes[index]), QStringLiteral("mode")),
            QStringLiteral("settings: "));
    };
    auto* modeRow = settingRow(kSunMoonGlyph, mode_, QString(), std::nullopt);
    section->addChild(modeRow);
    section->addChild(new theme::ThemeSetting(services_.appearance));
    section->addChild(buildLanguage());
    section->addChild(
        new fonts::FontSetting(fonts::FontChoice::of(*services_.appearance), services_.fontLoader));
    textSize_ = new SegmentedChoice(textSizeLabels(), -1, false);
    textSize_->setObjectName(QStringLiteral("settings-text-size"));
    textSize_->onChanged = [this](int index) {
        core::detach(runSwitch(services_.appearance->setTextSize(kTextSizes[index]),
                               QStringLiteral("text size")),
                     QStringLiteral("settings: "));
    };
    auto* sizeRow = settingRow(kTextGlyph, textSize_, QString(), std::nullopt);
    section->addChild(sizeRow);
    preview_ = new TextPreview();
    section->addChild(preview_);
    keepTexts([this, section, modeRow, sizeRow] {
        const auto& texts = i18n::t().settings;
        section->setTitle(texts.appearance.title(), texts.savedOnDevice());
        mode_->setLabels(modeLabels());
        modeRow->setTexts(texts.appearance.mode(), texts.appearance.modeHint());
        textSize_->setLabels(textSizeLabels());
        sizeRow->setTexts(texts.appearance.textSize(), texts.appearance.textSizeHint());
        // The sample price and change are formatted for the language, so both their width and the
        // wrapping may differ now.
        preview_->updateGeometry();
        preview_->update();
    });
    return section;
}

QWidget* SettingsScreen::buildLanguage() {
    languageBox_ = new QComboBox();
    languageBox_->setObjectName(QStringLiteral("settings-language"));
    terminal::leaveWheelToPanel(*languageBox_);
    // "System" first, then each language in its own words (the same in every language).
    languageBox_->addItem(QString());
    for (const i18n::AppLocale locale : i18n::allAppLocales()) {
        languageBox_->addItem(localeLabel(locale));
    }
    // The pick is stored and applied at once: the box and its page stay, and only their texts
    // change, also while the box is still emitting the signals of the click.
    connect(languageBox_, &QComboBox::activated, this, [this](int index) {
        // Qt emits activated for a user's pick and not for setCurrentIndex, so refreshLanguage
        // does not end up here. Index 0 leaves the locale empty, which stands for the system's
        // language; index 3 picks the entry at position 2.
        std::optional<i18n::AppLocale> locale;
        if (index > 0) {
            locale = i18n::allAppLocales()[static_cast<std::size_t>(index - 1)];
        }
        core::detach(runSwitch(services_.language->pick(locale), QStringLiteral("language")),
                     QStringLiteral("settings: "));
    });
    auto* row = settingRow(kLanguagesGlyph, languageBox_, QString(), std::nullopt);
    row->setObjectName(QStringLiteral("settings-language-row"));
    keepTexts([this, row] {
        const auto& texts = i18n::t().settings.language;
        languageBox_->setItemText(0, texts.system());
        languageBox_->setAccessibleName(texts.label());
        row->setTexts(texts.label(), texts.hint());
    });
    return row;
}

SettingsSection* SettingsScreen::buildSound() {
    auto* section = new SettingsSection(QString(), kVolumeGlyph, std::nullopt, column_);
    section->setObjectName(QStringLiteral("settings-sound"));
    // A setting row takes a single control, so the sample button and the switch share one widget.
    auto* control = new QWidget();
    auto* group = new QHBoxLayout(control);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    playSample_ = new QPushButton(control);
    playSample_->setObjectName(QStringLiteral("settings-play-sample"));
    playSample_->setFlat(true);
    connect(playSample_, &QPushButton::clicked, this,
            [this] { services_.voice->say(sound::VoiceLine::buyFilled); });
    voiceSwitch_ = makeSwitch(QStringLiteral("settings-voice"), control);
    voiceSwitch_->onToggled = [this](bool on) {
        core::detach(runSwitch(services_.voice->setEnabled(on), QStringLiteral("voice alerts")),
                     QStringLiteral("settings: "));
    };
    group->addWidget(playSample_, 0, Qt::AlignVCenter);
    group->addWidget(voiceSwitch_, 0, Qt::AlignVCenter);
    auto* row = settingRow(kVolumeGlyph, control, QString(), std::nullopt);
    section->addChild(row);
    keepTexts([this, section, row] {
        const auto& texts = i18n::t().settings;
        section->setTitle(texts.sound.title(), texts.savedOnDevice());
        playSample_->setText(texts.sound.playSample());
        playSample_->setAccessibleName(playSample_->text());
        voiceSwitch_->setAccessibleName(texts.sound.voiceAlerts());
        row->setTexts(texts.sound.voiceAlerts(), texts.sound.voiceAlertsHint());
    });
    return section;
}

SettingsSection* SettingsScreen::buildAbout() {
    auto* section = new SettingsSection(QString(), kInfoGlyph, std::nullopt, column_);
    section->setObjectName(QStringLiteral("settings-about"));
    analytics_ = makeSwitch(QStringLiteral("settings-analytics"), nullptr);
    analytics_->onToggled = [this](bool on) {
        core::detach(runSwitch(services_.analytics->decide(on), QStringLiteral("analytics")),
                     QStringLiteral("settings: "));
    };
    auto* analyticsRow = settingRow(kChartGlyph, analytics_, QString(), std::nullopt);
    section->addChild(analyticsRow);
    crashReports_ = makeSwitch(QStringLiteral("settings-crash-reports"), nullptr);
    crashReports_->onToggled = [this](bool on) {
        core::detach(runSwitch(services_.crashReports->set(on), QStringLiteral("crash reports")),
                     QStringLiteral("settings: "));
    };
    auto* crashRow = settingRow(kBugGlyph, crashReports_, QString(), std::nullopt);
    section->addChild(crashRow);
    // One row for each value the type lists, so a further document appears here without a change.
    for (const shell::LegalDoc::Value value : shell::LegalDoc::values()) {
        auto* row = new LegalRow(value);
        connect(row, &QAbstractButton::clicked, this, [this, value] {
            // A given callback takes the place of opening the document, so only one of the two
            // happens.
            if (services_.openLegal) {
                services_.openLegal(value);
            } else {
                core::detach(shell::LegalDoc(value).open(), QStringLiteral("settings: legal: "));
            }
        });
        section->addChild(row);
    }
    QLabel* disclaimer = section->noteLabel(QString());
    disclaimer->setObjectName(QStringLiteral("settings-disclaimer"));
    section->addChild(disclaimer);
    keepTexts([section, analyticsRow, crashRow, disclaimer] {
        const auto& texts = i18n::t().settings.about;
        section->setTitle(texts.title(), std::nullopt);
        analyticsRow->setTexts(texts.analytics(), texts.analyticsHintApp());
        crashRow->setTexts(texts.crashReports(), texts.crashReportsHint());
        // The text may start with the program's name in Latin letters: marked as right to left,
        // a right-to-left language's paragraph is not laid out left to right for it.
        const QString disclaimerText = shell::gameDisclaimer();
        disclaimer->setText(i18n::Fmt::current().rtl() ? QChar(0x200F) + disclaimerText
                                                       : disclaimerText);
    });
    return section;
}

// Waits for a change and then shows the result, whether it worked or not. If turning voice alerts
// on fails, the error is logged and the switch returns to off, since refresh reads the service.
// Both parameters are taken by value because they must last through the wait.
QCoro::Task<void> SettingsScreen::runSwitch(QCoro::Task<void> change, QString what) {
    QPointer<SettingsScreen> self(this);
    try {
        co_await std::move(change);
    } catch (...) {
        // The switch shows what the service holds, not what was asked for.
        core::logFailure(QStringLiteral("settings: ") + what + QStringLiteral(" failed: "),
                         std::current_exception());
    }
    // The screen may have been closed during the wait; the change itself has run to its end either
    // way.
    if (self) {
        self->refresh();
        self->refreshLanguage();
    }
}

// The chat passed in the services wins over the current floor's. With neither the result is null,
// and the chat section is left out.
chat::ChatRoomSettings* SettingsScreen::chatSource() const {
    if (services_.chat != nullptr) {
        return services_.chat;
    }
    const terminal::FloorServices::Handle floor = terminal::FloorServices::current().value();
    return floor != nullptr ? floor->chat : nullptr;
}

TerminalTheme SettingsScreen::theme() const {
    // Inside a window with a context the page follows that window's theme; elsewhere it is worked
    // out from the stored appearance.
    if (terminal::WindowContext::find(this) != nullptr) {
        return terminal::WindowContext::themeOf(this);
    }
    return shell::ThemeResolver::of(*services_.appearance).shown(*services_.appearance);
}

void SettingsScreen::refresh() {
    const auto& texts = i18n::t().settings;
    title_->setVisible(page_);
    title_->setText(texts.title());
    QFont titleFont = font();
    titleFont.setFamily(
        shell::ThemeResolver::of(*services_.appearance).displayFont(*services_.appearance));
    titleFont.setPixelSize(std::max(1, static_cast<int>(std::lround(scaledPixels(this, 28)))));
    titleFont.setWeight(QFont::Medium);
    // refresh runs on every notice, and setting a font makes the label lay itself out again, so an
    // equal font is left alone.
    if (title_->font() != titleFont) {
        title_->setFont(titleFont);
    }

    // A mode missing from kModes would give index 3, one past the last choice, so the array has to
    // name every mode. The same holds for the text sizes below.
    const auto mode = std::find(std::begin(kModes), std::end(kModes), services_.appearance->mode());
    mode_->setSelected(static_cast<int>(mode - std::begin(kModes)));
    const auto size =
        std::find(std::begin(kTextSizes), std::end(kTextSizes), services_.appearance->textSize());
    textSize_->setSelected(static_cast<int>(size - std::begin(kTextSizes)));
    playSample_->setEnabled(services_.voice->enabled());
    voiceSwitch_->setOn(services_.voice->enabled());
    // The switch is on for a clear yes only; any other state of the consent shows as off.
    analytics_->setOn(services_.analytics->consent() == shell::AnalyticsConsent::allowed);
    crashReports_->setOn(services_.crashReports->enabled());
    preview_->update();
    refreshServerSections();
    refreshLanguage();
}

void SettingsScreen::refreshLanguage() {
    const std::optional<i18n::AppLocale> chosen = services_.language->chosen();
    int index = 0;
    if (chosen) {
        const auto& all = i18n::allAppLocales();
        // The extra 1 skips the "System" entry: the first language in the list gets index 1.
        index = 1 + static_cast<int>(std::find(all.begin(), all.end(), *chosen) - all.begin());
    }
    // Moving the box to match the service is not a choice by the user, so its signals stay silent.
    const QSignalBlocker quiet(languageBox_);
    languageBox_->setCurrentIndex(index);
}

void SettingsScreen::placeSection(QWidget* section, QWidget* before) {
    // Removing comes first so that the index of the other widget is read without the section in
    // the list. A section that was already placed is moved, and one that was not is simply
    // inserted.
    columnLayout_->removeWidget(section);
    columnLayout_->insertWidget(columnLayout_->indexOf(before), section);
}

void SettingsScreen::refreshServerSections() {
    const auth::Identity& identity = *services_.identity;
    const bool strategy = identity.hasStrategyAccess();
    bool changed = false;
    // Made when their condition holds, removed when it stops: each making loads again.
    const auto keep = [&](auto& section, bool present, auto make) {
        if (present && !section) {
            section = make();
            changed = true;
        } else if (!present && section) {
            // The deletion waits for the event loop, so the section is hidden at once. Deleting
            // later also matters because the notice that led here may have come from one of the
            // section's own controls.
            section->hide();
            section->deleteLater();
            section = nullptr;
            changed = true;
        }
    };
    keep(notifications_, services_.push != nullptr && services_.push->available(),
         [&] { return new NotificationSettings(*services_.push, strategy, column_); });
    if (notifications_) {
        // Access can change while the section stays, and the value given when it was made would
        // then be out of date.
        notifications_->setShowStrategy(strategy);
    }
    keep(emails_, services_.emails != nullptr && services_.emails->signedIn(),
         [&] { return new EmailSettings(*services_.emails, column_); });
    chat::ChatRoomSettings* chat = chatSource();
    keep(chat_, chat != nullptr, [&] { return new ChatSettings(*chat, column_); });
    // The assistant's connection and the administrators' launch switch come with the
    // assistant; their places and conditions are kept here.
    keep(assistant_, strategy, [&]() -> QWidget* {
        // The return type is spelled out because the two branches create different classes.
        // Without a connection an empty, named widget holds the place.
        if (services_.openRouter != nullptr) {
            return new OpenRouterSettings(*services_.openRouter, column_);
        }
        auto* place = new QWidget(column_);
        place->setObjectName(QStringLiteral("settings-ai-chat"));
        return place;
    });
    keep(admin_, identity.listingAdmin(), [&]() -> QWidget* {
        if (services_.admin) {
            return new AdminSettings(*services_.admin, column_);
        }
        auto* place = new QWidget(column_);
        place->setObjectName(QStringLiteral("settings-admin"));
        return place;
    });
    // Runs on every refresh, and most often nothing has come or gone; the sections then keep their
    // places and no restyling is needed.
    if (!changed) {
        return;
    }
    for (QWidget* section :
         std::initializer_list<QWidget*>{notifications_.data(), emails_.data(), chat_.data(),
                                         assistant_.data(), admin_.data()}) {
        if (section != nullptr) {
            // Each section goes directly above the about section, so the order of this list is the
            // order on the page. All of them are placed again, so one that appears late still
            // lands between its neighbours.
            placeSection(section, aboutSection_);
            section->show();
        }
    }
    // A new section knows neither the width nor the theme yet; both calls find it among the
    // column's children.
    applyNarrow();
    applyTheme();
}

void SettingsScreen::applyNarrow() {
    const int inset = narrow_ ? 16 : 24;
    const int vertical = narrow_ ? 16 : 32;
    // The bottom inset is added to the page's own margin: narrow with an inset of 50 gives 16 + 50
    // = 66, so the last row can scroll clear of what lies over it.
    scroll_->widget()->layout()->setContentsMargins(inset, vertical, inset,
                                                    vertical + bottomInset_);
    // Narrow, the choices fill their row and the drop-down stretches to it.
    mode_->setFill(narrow_);
    textSize_->setFill(narrow_);
    languageBox_->setSizePolicy(narrow_ ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                                QSizePolicy::Fixed);
    // Looked up each time instead of kept in a list, since sections are made and deleted while the
    // screen lives.
    for (SettingsSection* section : column_->findChildren<SettingsSection*>()) {
        section->setNarrow(narrow_);
    }
    for (SettingRow* row : column_->findChildren<SettingRow*>()) {
        row->setNarrow(narrow_);
    }
    account_->setNarrow(narrow_);
}

void SettingsScreen::setBottomInset(int inset) {
    bottomInset_ = std::max(0, inset);
    applyNarrow();
}

void SettingsScreen::applyTextScale() {
    const double scale = terminal::WindowContext::textScaleOf(this);
    if (scale == textScale_) {
        return;
    }
    // Stored before the work below: refresh may add a section and so come back here through
    // applyTheme, and the equal scale then ends the round.
    textScale_ = scale;
    for (SettingRow* row : column_->findChildren<SettingRow*>()) {
        row->applyFonts();
    }
    for (SettingsSection* section : column_->findChildren<SettingsSection*>()) {
        section->applyFonts();
    }
    account_->applyFonts();
    // The rows that size their texts as they paint (the buttons, the theme, the preview).
    for (QWidget* widget : column_->findChildren<QWidget*>()) {
        widget->updateGeometry();
        widget->update();
    }
    // The title's font is scaled there, not by the calls above.
    refresh();
}

void SettingsScreen::applyTheme() {
    // A text scale change arrives by the same callback as a theme change, so it is checked first
    // and costs little when nothing changed.
    applyTextScale();
    const TerminalTheme shown = theme();
    terminal::setWindowTextColour(title_, argb(shown.chrome.text));
    for (SettingsSection* section : column_->findChildren<SettingsSection*>()) {
        section->applyTheme(shown);
    }
    account_->applyTheme(shown);
    // The background is painted by the screen itself, so it has to be redrawn with the new colour.
    update();
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = settingsNarrow(width());
    // Only crossing the limit changes the arrangement; within one state the layouts handle the new
    // width alone.
    if (narrow != narrow_) {
        narrow_ = narrow;
        applyNarrow();
    }
}

void SettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window context is looked for above the widget, and the screen may have gained its parent
    // only after it was built.
    terminal::WindowContext::follow(*this, followed_, [this] { applyTheme(); });
    applyTheme();
    // Push, emails and the floor's chat have no listener on this screen, so their conditions are
    // checked again each time it is shown.
    refreshServerSections();
}

void SettingsScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The title's font is derived from the widget's own, so it has to be worked out again.
        refresh();
    } else if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

void SettingsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scroll area's viewport and its content leave their backgrounds unfilled, so this colour
    // shows through behind the sections.
    painter.fillRect(rect(), argb(theme().chart->background));
}

}  // namespace pm::app::screens
