#include "app/theme/theme_picker.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/appearance.h"
#include "app/settings/theme_resolver.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/held_fonts.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/sheet_drag.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_label.h"
#include "app/terminal/ui/wrapped_text.h"
#include "app/theme/themes.h"
#include "core/detach.h"
#include "core/shared_task.h"

namespace pm::app::theme {

namespace {

using terminal::argb;
using terminal::WindowContext;

constexpr char16_t kSearchGlyph = 0xE151;
constexpr char16_t kCheckGlyph = 0xE06C;
constexpr char16_t kChevronRight = 0xE06F;
constexpr char16_t kChevronLeft = 0xE06E;
constexpr char16_t kPaletteGlyph = 0xE1DD;
constexpr char16_t kCloseGlyph = 0xE1B2;
constexpr int kRowInset = 10;
constexpr int kSheetHandleWidth = 36;
constexpr int kSheetHandleHeight = 4;
constexpr double kSheetHeight = 0.85;
constexpr int kFooterGap = 8;

QColor textSoftOf(const TerminalTheme& theme) {
    return argb(theme.chart->textSoft.value_or(theme.chart->text));
}

QFont pixelFont(const QFont& base, double pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return terminal::heldFont(font);
}

// The theme on screen where the widget is: its window's, else the appearance's.
TerminalTheme shownTheme(const QWidget* widget, const shell::Appearance& appearance) {
    if (WindowContext::find(widget) != nullptr) {
        return WindowContext::themeOf(widget);
    }
    return shell::ThemeResolver::of(appearance).shown(appearance);
}

// The pixel size a 14-point font has under the widget's text scale.
// The interface's base size (14 px) under the text scale of the widget's window: read from the
// window, never from an inherited font, so that the row gives back the phone's larger text.
double textSizeOf(const QWidget* widget) {
    return 14 * WindowContext::textScaleOf(widget);
}

bool rightToLeft(const QWidget* widget) {
    return widget->layoutDirection() == Qt::RightToLeft;
}

// A rectangle laid out left to right, mirrored inside `area` for right-to-left languages.
QRectF mirrored(const QWidget* widget, const QRectF& box, const QRectF& area) {
    if (!rightToLeft(widget)) {
        return box;
    }
    QRectF flipped = box;
    flipped.moveLeft(area.left() + area.right() - box.right());
    return flipped;
}

}  // namespace

// --- search ------------------------------------------------------------------------------------

QString ThemePicker::fold(const QString& text) {
    static const std::pair<char16_t, char16_t> kTable[] = {
        {u'á', u'a'}, {u'à', u'a'}, {u'â', u'a'}, {u'ä', u'a'}, {u'ç', u'c'}, {u'é', u'e'},
        {u'è', u'e'}, {u'ê', u'e'}, {u'ë', u'e'}, {u'í', u'i'}, {u'ï', u'i'}, {u'ó', u'o'},
        {u'ô', u'o'}, {u'ö', u'o'}, {u'ú', u'u'}, {u'ü', u'u'},
    };
    QString folded = text.toLower();
    for (QChar& c : folded) {
        for (const auto& [from, to] : kTable) {
            if (c.unicode() == from) {
                c = QChar(to);
                break;
            }
        }
    }
    return folded;
}

QString brightnessWord(Brightness brightness) {
    const auto& mode = i18n::t().appearance.mode;
    return brightness == Brightness::dark ? mode.dark() : mode.light();
}

std::vector<TerminalThemePtr> matchThemes(const QString& query) {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    const QStringList tokens = ThemePicker::fold(query).split(kSpace, Qt::SkipEmptyParts);
    std::vector<TerminalThemePtr> matches;
    for (const TerminalThemePtr& theme : Themes::all()) {
        const bool dark = theme->brightness == Brightness::dark;
        // The language's word is folded too: the query is, so "Dunkel" could never match.
        const QString haystack = ThemePicker::fold(theme->name) + QLatin1Char(' ') +
                                 (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                                 QLatin1Char(' ') +
                                 ThemePicker::fold(brightnessWord(theme->brightness));
        if (std::all_of(tokens.begin(), tokens.end(),
                        [&](const QString& token) { return haystack.contains(token); })) {
            matches.push_back(theme);
        }
    }
    return matches;
}

double ThemePicker::rowHeight(bool sheet, double textSize) {
    const double base = sheet ? kSheetRow : kDialogRow;
    return base * std::max(1.0, textSize / 14.0);
}

// --- BrightnessTag -----------------------------------------------------------------------------

BrightnessTag::BrightnessTag(Brightness brightness, QWidget* parent)
    : QWidget(parent), brightness_(brightness) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrightnessTag::setBrightness(Brightness brightness) {
    if (brightness_ != brightness) {
        brightness_ = brightness;
        updateGeometry();
        update();
    }
}

QFont BrightnessTag::tagFont() const {
    return pixelFont(font(), kTextSize * textSizeOf(this) / 14.0, QFont::Medium);
}

QSize BrightnessTag::sizeHint() const {
    const QFontMetrics metrics(tagFont());
    return {metrics.horizontalAdvance(text()) + 10, metrics.height() + 4};
}

void BrightnessTag::paintEvent(QPaintEvent*) {
    const TerminalTheme theme = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme.radii().xs;
    painter.setPen(QPen(argb(theme.chrome.border), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setFont(tagFont());
    painter.setPen(textSoftOf(theme));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- ThemeSwatch -------------------------------------------------------------------------------

ThemeSwatch::ThemeSwatch(TerminalThemePtr theme, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    const TerminalTheme shown = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = shown.radii().xs;
    painter.setPen(QPen(argb(shown.chrome.border), 1.0));
    painter.setBrush(argb(theme_->chart->background));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Three dots with one point of space at each side of each.
    const double step = kDot + 2.0;
    double x = (width() - 3 * step) / 2.0 + 1.0;
    const double y = (height() - kDot) / 2.0;
    painter.setPen(Qt::NoPen);
    for (const std::uint32_t colour :
         {theme_->chrome.accent, theme_->chart->up, theme_->chart->down}) {
        painter.setBrush(argb(colour));
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
        x += step;
    }
}

// --- ThemeRow ----------------------------------------------------------------------------------

ThemeRow::ThemeRow(TerminalThemePtr theme, bool current, QWidget* parent)
    : QAbstractButton(parent),
      theme_(std::move(theme)),
      current_(current),
      swatch_(new ThemeSwatch(theme_, this)),
      tag_(new BrightnessTag(theme_->brightness, this)),
      fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("theme-") + theme_->id);
    setText(theme_->name);
    setAccessibleName(theme_->name);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    // Selected for accessibility: the current theme.
    setAccessibleDescription(current_ ? QStringLiteral("selected") : QString());
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fill_ = value.toDouble();
        update();
    });
}

void ThemeRow::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) {
        return;
    }
    highlighted_ = highlighted;
    fade_->stop();
    fade_->setStartValue(fill_);
    fade_->setEndValue(highlighted ? 1.0 : 0.0);
    fade_->start();
}

void ThemeRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (onHover && !highlighted_) {
        onHover();
    }
}

void ThemeRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const QRectF area = QRectF(rect()).adjusted(kRowInset, 0, -kRowInset, 0);
    const QSize tag = tag_->sizeHint();
    const QRectF swatch(area.left(), (height() - ThemeSwatch::kHeight) / 2.0, ThemeSwatch::kWidth,
                        ThemeSwatch::kHeight);
    const QRectF tagBox(area.right() - kCheckSlot - tag.width() - 8,
                        (height() - tag.height()) / 2.0, tag.width(), tag.height());
    swatch_->move(mirrored(this, swatch, area).topLeft().toPoint());
    tag_->setGeometry(mirrored(this, tagBox, area).toRect());
}

void ThemeRow::paintEvent(QPaintEvent*) {
    const TerminalTheme shown = WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill_ > 0) {
        QColor fill = argb(shown.chrome.highlight);
        fill.setAlphaF(fill.alphaF() * static_cast<float>(fill_));
        const double radius = shown.radii().sm;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    const QRectF area = QRectF(rect()).adjusted(kRowInset, 0, -kRowInset, 0);
    const double nameLeft = area.left() + ThemeSwatch::kWidth + 10;
    const double nameRight = area.right() - kCheckSlot - tag_->width() - 16;
    const QRectF nameBox =
        mirrored(this, QRectF(nameLeft, 0, std::max(0.0, nameRight - nameLeft), height()), area);
    const QFont name =
        pixelFont(font(), 13 * textSizeOf(this) / 14.0, current_ ? QFont::DemiBold : QFont::Normal);
    painter.setFont(name);
    painter.setPen(argb(shown.chrome.text));
    const Qt::Alignment start =
        Qt::AlignAbsolute | (rightToLeft(this) ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(
        nameBox, start | Qt::AlignVCenter,
        QFontMetrics(name).elidedText(text(), Qt::ElideRight, static_cast<int>(nameBox.width())));
    if (current_) {
        const QRectF slot =
            mirrored(this, QRectF(area.right() - kCheckSlot, 0, kCheckSlot, height()), area);
        terminal::ui::drawGlyph(painter, slot, kCheckGlyph, argb(shown.chrome.accent), 16);
    }
}

// --- ThemePicker -------------------------------------------------------------------------------

ThemePicker::ThemePicker(QString currentId, bool sheet, shell::Appearance& appearance,
                         double textSize, QWidget* parent)
    : QWidget(parent),
      currentId_(std::move(currentId)),
      sheet_(sheet),
      appearance_(appearance),
      rowPixels_(static_cast<int>(std::lround(rowHeight(sheet, textSize)))),
      matches_(Themes::all()) {
    setObjectName(QStringLiteral("theme-picker"));
    setAttribute(Qt::WA_StyledBackground, false);
    QFont base = font();
    base.setPixelSize(std::max(1, static_cast<int>(std::lround(textSize))));
    setFont(base);
    const auto& texts = i18n::t();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, sheet_ ? 8 : 12, 12, sheet_ ? 0 : 8);
    column->setSpacing(8);
    if (sheet_) {
        column->addSpacing(kSheetHandleHeight + 4);
        auto* header = new QHBoxLayout();
        title_ = new QLabel(texts.appearance.theme.label(), this);
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(pixelFont(base, 16 * textSize / 14.0, QFont::DemiBold));
        header->addWidget(title_, 1);
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("theme-picker-close"));
        close_->setAutoRaise(true);
        close_->setToolTip(texts.common.close());
        close_->setAccessibleName(texts.common.close());
        close_->setFixedSize(32, 32);
        connect(close_, &QToolButton::clicked, this, [this] {
            if (onClose) {
                onClose(std::nullopt);
            }
        });
        header->addWidget(close_);
        column->addLayout(header);
    }

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("theme-search"));
    search_->setPlaceholderText(texts.appearance.theme.search());
    search_->setAccessibleName(texts.appearance.theme.search());
    search_->setClearButtonEnabled(false);
    search_->setTextMargins(22, 0, 22, 0);
    search_->installEventFilter(this);
    searchIcon_ = new terminal::ui::GlyphView(kSearchGlyph, 14, search_);
    searchIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { keep(nullptr); });
    column->addWidget(search_);

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("theme-list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setWidgetResizable(true);
    content_ = new QWidget();
    list_->setWidget(content_);
    content_->setAutoFillBackground(false);  // after setWidget, which turns it on
    list_->viewport()->setAutoFillBackground(false);
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);

    empty_ = new QLabel(texts.appearance.theme.noMatches(), this);
    empty_->setObjectName(QStringLiteral("theme-no-matches"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
    column->addWidget(empty_, 1);

    if (sheet_) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        hint_ = new terminal::WrappedLabel(texts.appearance.theme.tapHint(), this);
        hint_->setTextFormat(Qt::PlainText);
        hint_->setWordWrap(true);
        hint_->setFont(pixelFont(base, 12 * textSize / 14.0, QFont::Normal));
        column->addWidget(hint_);
        use_ = new QPushButton(this);
        use_->setObjectName(QStringLiteral("theme-use"));
        use_->setProperty("filled", true);
        use_->setFixedHeight(48);
        connect(use_, &QPushButton::clicked, this, [this] { keep(nullptr); });
        column->addWidget(use_);
        column->addSpacing(kFooterGap);
    }

    const auto current = std::find_if(matches_.begin(), matches_.end(),
                                      [&](const auto& theme) { return theme->id == currentId_; });
    highlight_ = current != matches_.end() ? static_cast<int>(current - matches_.begin()) : -1;
    buildRows();
    if (!sheet_) {
        search_->setFocus(Qt::OtherFocusReason);
    }
    WindowContext::follow(*this, followed_, [this] { applyColours(); });
    applyColours();
}

bool ThemePicker::hasHeightForWidth() const {
    return !sheet_ && QWidget::hasHeightForWidth();
}

QSize ThemePicker::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    // The sheet is as high as it was made (a share of the window).
    return sheet_ ? QSize(hint.width(), std::max(minimumHeight(), 1)) : hint;
}

QRect ThemePicker::gripArea() const {
    if (!sheet_) {
        return {};
    }
    return {0, 0, width(), search_->geometry().top()};
}

TerminalThemePtr ThemePicker::highlighted() const {
    if (highlight_ >= 0 && highlight_ < static_cast<int>(matches_.size())) {
        return matches_[static_cast<std::size_t>(highlight_)];
    }
    return nullptr;
}

int ThemePicker::listContentHeight() const {
    return static_cast<int>(matches_.size()) * rowPixels_ + 2 * kListPadding;
}

ThemeRow* ThemePicker::row(const QString& id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const ThemeRow* row) { return row->theme()->id == id; });
    return found != rows_.end() ? *found : nullptr;
}

void ThemePicker::buildRows() {
    for (ThemeRow* row : rows_) {
        row->deleteLater();
        row->hide();
    }
    rows_.clear();
    for (std::size_t i = 0; i < matches_.size(); ++i) {
        auto* row = new ThemeRow(matches_[i], matches_[i]->id == currentId_, content_);
        const int index = static_cast<int>(i);
        connect(row, &QAbstractButton::clicked, this, [this, index] { tap(index); });
        if (!sheet_) {
            row->onHover = [this, index] { move(index); };
        }
        row->show();
        rows_.push_back(row);
    }
    content_->setFixedHeight(listContentHeight());
    list_->setVisible(!matches_.empty());
    empty_->setVisible(matches_.empty());
    placeRows();
    refresh();
}

void ThemePicker::placeRows() {
    const int width = list_->viewport()->width();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setGeometry(0, kListPadding + static_cast<int>(i) * rowPixels_, width,
                              rowPixels_);
    }
}

void ThemePicker::refresh() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setHighlighted(static_cast<int>(i) == highlight_);
    }
    if (use_ != nullptr) {
        const TerminalThemePtr theme = highlighted();
        const auto& texts = i18n::t().appearance.theme;
        use_->setText(theme ? texts.useNamed({.name = theme->name}) : texts.use());
        use_->setEnabled(theme != nullptr);
    }
}

void ThemePicker::applyColours() {
    const TerminalTheme shown = shownTheme(this, appearance_);
    for (QLabel* label : {title_, hint_, empty_}) {
        if (label != nullptr) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText,
                             label == title_ ? argb(shown.chrome.text) : textSoftOf(shown));
            label->setPalette(palette);
        }
    }
    searchIcon_->setColor(textSoftOf(shown));
    update();
    for (ThemeRow* row : rows_) {
        row->update();
    }
}

void ThemePicker::move(int index) {
    if (matches_.empty()) {
        return;
    }
    highlight_ = std::clamp(index, 0, static_cast<int>(matches_.size()) - 1);
    refresh();
    appearance_.previewTheme(matches_[static_cast<std::size_t>(highlight_)]->id);
    reveal();
}

void ThemePicker::search(const QString& text) {
    matches_ = matchThemes(text);
    highlight_ = matches_.empty() ? -1 : 0;
    buildRows();
    if (list_->isVisible() || content_->height() > 0) {
        list_->verticalScrollBar()->setValue(0);
    }
    appearance_.previewTheme(matches_.empty() ? std::nullopt
                                              : std::optional<QString>(matches_.front()->id));
}

void ThemePicker::tap(int index) {
    if (index < 0 || index >= static_cast<int>(matches_.size())) {
        return;
    }
    if (sheet_ && index != highlight_) {
        move(index);
        return;
    }
    keep(matches_[static_cast<std::size_t>(index)]);
}

void ThemePicker::keep(const TerminalThemePtr& theme) {
    const TerminalThemePtr kept = theme ? theme : highlighted();
    if (!kept || closing_) {
        return;
    }
    closing_ = true;
    if (onClose) {
        onClose(kept->id);
    }
}

void ThemePicker::reveal() {
    if (!isVisible() || !list_->isVisible() || list_->viewport()->height() <= 0 || highlight_ < 0) {
        return;
    }
    QScrollBar* bar = list_->verticalScrollBar();
    // The list's padding scrolls with the rows: a row's top lies below it.
    const int top = kListPadding + highlight_ * rowPixels_;
    const int offset = bar->value();
    const int visible = list_->viewport()->height();
    if (top < offset) {
        bar->setValue(top);
    } else if (top + rowPixels_ > offset + visible) {
        bar->setValue(std::min(top + rowPixels_ - visible, bar->maximum()));
    }
}

bool ThemePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            if (!matches_.empty()) {
                move(key == Qt::Key_Down ? highlight_ + 1 : highlight_ - 1);
            }
            return true;
        }
    }
    if (watched == search_ && event->type() == QEvent::Resize && searchIcon_ != nullptr) {
        const int side = 22;
        const int x = rightToLeft(this) ? search_->width() - side - 4 : 4;
        searchIcon_->setGeometry(x, (search_->height() - side) / 2, side, side);
    }
    if (list_ != nullptr && watched == list_->viewport() && event->type() == QEvent::Resize) {
        placeRows();
    }
    return QWidget::eventFilter(watched, event);
}

void ThemePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!revealed_) {
        revealed_ = true;
        // After the first frame, when the list has its size.
        QTimer::singleShot(0, this, [this] {
            placeRows();
            reveal();
        });
    }
}

void ThemePicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        WindowContext::follow(*this, followed_, [this] { applyColours(); });
        applyColours();
    }
}

void ThemePicker::paintEvent(QPaintEvent*) {
    const TerminalTheme shown = shownTheme(this, appearance_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = shown.radii().lg;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, sheet_ ? radius : -0.5);
    painter.setPen(QPen(argb(shown.chrome.border), 1.0));
    painter.setBrush(argb(shown.panel()));
    painter.drawRoundedRect(box, radius, radius);
    if (sheet_) {
        const QRectF handle((width() - kSheetHandleWidth) / 2.0, 8, kSheetHandleWidth,
                            kSheetHandleHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(argb(shown.chrome.scrollbar));
        painter.drawRoundedRect(handle, 2, 2);
        if (close_ != nullptr) {
            terminal::ui::drawGlyph(painter, QRectF(close_->geometry()), kCloseGlyph,
                                    argb(shown.chrome.text), 18);
        }
    }
}

// --- ThemePickerDialog -------------------------------------------------------------------------

ThemePickerDialog::ThemePickerDialog(QString currentId, shell::Appearance& appearance,
                                     double textSize, QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("theme-picker-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (window != nullptr) {
        setLayoutDirection(window->layoutDirection());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    picker_ = new ThemePicker(std::move(currentId), false, appearance, textSize, this);
    picker_->onClose = [this](const std::optional<QString>& id) {
        picked_ = id;
        if (id) {
            accept();
        } else {
            reject();
        }
    };
    layout->addWidget(picker_);
}

void ThemePickerDialog::placeInWindow() {
    QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const int chrome = picker_->sizeHint().height() - picker_->list()->sizeHint().height();
    const int wanted = chrome + picker_->listContentHeight();
    if (window == nullptr) {
        resize(kMaxWidth, std::min(kMaxHeight, wanted));
        return;
    }
    const QRect area =
        window->rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    const QSize size(std::clamp(area.width(), 1, kMaxWidth),
                     std::clamp(std::min(wanted, area.height()), 1, kMaxHeight));
    // Alignment −0.3: the free space above is 0.35 of it, below 0.65.
    const int x = area.left() + (area.width() - size.width()) / 2;
    const int y =
        area.top() + static_cast<int>((area.height() - size.height()) * (1.0 + kAlignment) / 2.0);
    setFixedSize(size);
    QDialog::move(window->mapToGlobal(QPoint(x, y)));
}

// --- showThemePicker ---------------------------------------------------------------------------

QCoro::Task<void> showThemePicker(QWidget* context, ThemePickerOptions options) {
    shell::Appearance& appearance =
        options.appearance != nullptr ? *options.appearance : shell::Appearance::instance();
    QWidget* window = context != nullptr ? context->window() : nullptr;
    const QString currentId = shownTheme(context, appearance).id;
    const double textSize = textSizeOf(context);
    WindowContext* windowContext = WindowContext::find(window);
    QPointer<terminal::OverlayHost> overlays =
        windowContext != nullptr ? &windowContext->overlays() : nullptr;
    core::Completer<std::optional<QString>> closed;

    if (windowContext != nullptr && windowContext->isCompact()) {
        auto* picker = new ThemePicker(currentId, true, appearance, textSize, window);
        picker->setFixedHeight(std::max(1, static_cast<int>(window->height() * kSheetHeight)));
        auto kept = std::make_shared<std::optional<QString>>();
        picker->onClose = [kept, overlays](const std::optional<QString>& id) {
            *kept = id;
            if (overlays) {
                overlays->closeSheet();
            }
        };
        overlays->showSheet(picker,
                            {.maxWidth = window->width(),
                             .maxHeight = kSheetHeight,
                             .dismissible = true,
                             .onClosed = [closed, kept]() mutable { closed.tryComplete(*kept); }});
        // The host fills sheets with the panel colour at open; this one paints itself.
        picker->setAutoFillBackground(false);
        new terminal::SheetDragger(
            *picker,
            {.grip = [picker](const QPoint& at) { return picker->gripArea().contains(at); },
             .onDismiss =
                 [picker] {
                     if (picker->onClose) {
                         picker->onClose(std::nullopt);
                     }
                 },
             .animations = options.animations});
    } else {
        QPointer<ThemePickerDialog> dialog(
            new ThemePickerDialog(currentId, appearance, textSize, window));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (overlays) {
            overlays->showBarrier([dialog] {
                if (dialog) {
                    dialog->reject();
                }
            });
        }
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [closed, dialog]() mutable { closed.tryComplete(dialog->picked()); });
        QObject::connect(dialog, &QObject::destroyed,
                         [closed]() mutable { closed.tryComplete(std::nullopt); });
        dialog->placeInWindow();
        // Not modal: the barrier already holds the window below, and a click on it must reach
        // it to close the picker.
        dialog->setModal(false);
        dialog->show();
        dialog->activateWindow();
        dialog->picker()->searchField()->setFocus(Qt::OtherFocusReason);
    }

    const core::SharedTask<std::optional<QString>> result = closed.future();
    const std::optional<QString> id = co_await result;
    if (overlays && overlays->sheet() == nullptr) {
        overlays->hideBarrier();
    }
    if (!id) {
        appearance.previewTheme(std::nullopt);
        co_return;
    }
    co_await appearance.setTheme(*id);
}

}  // namespace pm::app::theme

namespace pm::app::theme {

// --- ThemeSetting ------------------------------------------------------------------------------

namespace {

constexpr int kSettingInsetX = 16;
constexpr int kSettingInsetY = 12;
constexpr int kSettingIcon = 16;
constexpr int kChevron = 16;

QString themeName(const QString& id, const QString& fallback) {
    if (const TerminalThemePtr theme = Themes::byId(id)) {
        return theme->name;
    }
    const TerminalThemePtr standard = Themes::byId(fallback);
    return standard ? standard->name : fallback;
}

}  // namespace

ThemeSetting::ThemeSetting(shell::Appearance* appearance, QWidget* parent)
    : QAbstractButton(parent),
      appearance_(appearance != nullptr ? *appearance : shell::Appearance::instance()),
      tag_(new BrightnessTag(Brightness::dark, this)) {
    setObjectName(QStringLiteral("theme-setting"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    picker = [this](QWidget* context) {
        return showThemePicker(context, {.appearance = &appearance_});
    };
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (picker) {
            core::detach(picker(this), QStringLiteral("theme: picking failed: "));
        }
    });
    listening_ = appearance_.addListener([this] { refresh(); });
    WindowContext::follow(*this, followed_, [this] { refresh(); });
    refresh();
}

QString ThemeSetting::hintText() const {
    // The names are Latin: in a right-to-left hint isolated, so that the hint keeps its own
    // order, and each kept on one line, so that a hint that wraps never parts a name (whose
    // halves its lines would set in the wrong order).
    const i18n::Fmt& fmt = i18n::Fmt::current();
    const auto name = [&](const QString& id, const QString& fallback) {
        const QString shown = themeName(id, fallback);
        return fmt.rtl() ? fmt.ltr(QString(shown).replace(QLatin1Char(' '), QChar(0x00A0))) : shown;
    };
    return i18n::t().appearance.theme.hint(
        {.dark = name(appearance_.darkTheme(), shell::Appearance::kDefaultDarkTheme),
         .light = name(appearance_.lightTheme(), shell::Appearance::kDefaultLightTheme)});
}

Brightness ThemeSetting::shownBrightness() const {
    return shownTheme(this, appearance_).brightness;
}

QString ThemeSetting::valueText() const {
    return shownTheme(this, appearance_).name;
}

QFont ThemeSetting::sized(double pixels, QFont::Weight weight) const {
    return pixelFont(font(), pixels * textSizeOf(this) / 14.0, weight);
}

void ThemeSetting::refresh() {
    WindowContext::follow(*this, followed_, [this] { refresh(); });
    setText(i18n::t().appearance.theme.label());
    setAccessibleName(text());
    setAccessibleDescription(hintText());
    tag_->setBrightness(shownBrightness());
    tag_->setGeometry(layout().tag.toRect());
    updateGeometry();  // the hint's lines follow its text
    update();
}

void ThemeSetting::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::FontChange) {
        refresh();
        updateGeometry();
    }
}

int ThemeSetting::heightForWidth(int width) const {
    // The column of texts from the top inset down to the hint's last line, and the bottom inset.
    const Layout l = layoutIn(QSizeF(width, 0));
    return std::max(kMinHeight, static_cast<int>(std::ceil(l.hint.bottom())) + kSettingInsetY);
}

QSize ThemeSetting::sizeHint() const {
    return {kOneLineWidth, heightForWidth(std::max(width(), 1))};
}

QSize ThemeSetting::minimumSizeHint() const {
    return {120, heightForWidth(std::max(width(), 1))};
}

ThemeSetting::Layout ThemeSetting::layoutIn(QSizeF size) const {
    Layout l;
    const QRectF area =
        QRectF(QPointF(0, 0), size)
            .adjusted(kSettingInsetX, kSettingInsetY, -kSettingInsetX, -kSettingInsetY);
    const QFontMetrics labelMetrics(sized(13, QFont::Medium));
    const QFont hintFont = sized(11, QFont::Normal);
    const QFontMetrics hintMetrics(hintFont);
    const QFontMetrics valueMetrics(sized(13, QFont::Normal));
    const int labelHeight = labelMetrics.height();
    // The hint wraps to the width it gets, never cut short.
    const auto hintHeight = [&](double width) {
        return std::max(
            hintMetrics.height(),
            static_cast<int>(std::ceil(
                terminal::wrappedTextSize(hintFont, std::max(1.0, width), hintText()).height())));
    };
    const QSize tag = tag_->sizeHint();
    l.chevron =
        QRectF(area.right() - kChevron, area.center().y() - kChevron / 2.0, kChevron, kChevron);
    const double contentRight = area.right() - kChevron - 8;
    l.showIcon = area.width() >= 64;
    const double labelLeft = area.left() + (l.showIcon ? kSettingIcon + 8 : 0);
    l.icon = QRectF(area.left(), area.top(), kSettingIcon, labelHeight);
    if (size.width() >= kOneLineWidth) {
        const double tagLeft = contentRight - tag.width();
        l.tag = QRectF(tagLeft, area.center().y() - tag.height() / 2.0, tag.width(), tag.height());
        const double valueWidth =
            std::max(0.0, std::min(area.width() / 3.0, tagLeft - 8 - labelLeft));
        l.value = QRectF(tagLeft - 8 - valueWidth, area.top(), valueWidth, area.height());
        const double textWidth = std::max(0.0, l.value.left() - 16 - labelLeft);
        l.label = QRectF(labelLeft, area.top(), textWidth, labelHeight);
        l.hint = QRectF(labelLeft, area.top() + labelHeight + 2, textWidth, hintHeight(textWidth));
    } else {
        const double textWidth = std::max(0.0, contentRight - labelLeft);
        double y = area.top();
        l.label = QRectF(labelLeft, y, textWidth, labelHeight);
        y += labelHeight + 4;
        const double lineHeight = std::max<double>(labelHeight, tag.height());
        const double valueWidth = std::min<double>(valueMetrics.horizontalAdvance(valueText()) + 1,
                                                   std::max(0.0, textWidth - tag.width() - 8));
        l.value = QRectF(labelLeft, y, valueWidth, lineHeight);
        l.tag = QRectF(labelLeft + valueWidth + 8, y + (lineHeight - tag.height()) / 2, tag.width(),
                       tag.height());
        y += lineHeight + 2;
        l.hint = QRectF(labelLeft, y, textWidth, hintHeight(textWidth));
    }
    for (QRectF* box : {&l.chevron, &l.icon, &l.label, &l.hint, &l.value, &l.tag}) {
        *box = mirrored(this, *box, area);
    }
    return l;
}

void ThemeSetting::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    tag_->setGeometry(layout().tag.toRect());
}

void ThemeSetting::paintEvent(QPaintEvent*) {
    const TerminalTheme shown = shownTheme(this, appearance_);
    const Layout l = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = rightToLeft(this);
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QColor text = argb(shown.chrome.text);
    const QColor soft = textSoftOf(shown);
    terminal::ui::drawGlyph(painter, l.chevron, rtl ? kChevronLeft : kChevronRight, soft, kChevron);
    if (l.showIcon) {
        terminal::ui::drawGlyph(painter, l.icon, kPaletteGlyph, soft, kSettingIcon);
    }
    const QFont labelFont = sized(13, QFont::Medium);
    const QFont hintFont = sized(11, QFont::Normal);
    const QFont valueFont = sized(13, QFont::Normal);
    painter.setPen(text);
    painter.setFont(labelFont);
    painter.drawText(l.label, start | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(this->text(), Qt::ElideRight,
                                                        static_cast<int>(l.label.width())));
    painter.setFont(valueFont);
    painter.drawText(l.value, (oneLine() ? end : start) | Qt::AlignVCenter,
                     QFontMetrics(valueFont).elidedText(valueText(), Qt::ElideRight,
                                                        static_cast<int>(l.value.width())));
    painter.setFont(hintFont);
    painter.setPen(soft);
    terminal::drawWrappedText(painter, l.hint, start | Qt::AlignTop, hintText());
}

}  // namespace pm::app::theme
