#include "app/terminal/ui/chart_controls/chart_type_button.h"

#include <QAccessible>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/i18n/locale_settings.h"
#include "app/terminal/chart_controls/chart_type_menu.h"
#include "app/terminal/ui/chart_controls/chart_controls_style.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "chart/chart_controller.h"

namespace pm::app::terminal::ui {

using chart::ChartType;
using terminal::chart_controls::chartTypeGroup;
using terminal::chart_controls::chartTypeName;
using terminal::chart_controls::offeredChartTypes;

namespace {
constexpr int kIconSize = 18;
constexpr int kTypeRowHeight = 32;
constexpr int kCompactTypeRowHeight = 48;
constexpr int kFadeMs = 200;
}  // namespace

ChartTypeRow::ChartTypeRow(ChartType type, bool current, bool compact, QWidget* parent)
    : QAbstractButton(parent), type_(type), compact_(compact) {
    setObjectName(QStringLiteral("chart-type-") + QLatin1String(chart::nameOf(type)));
    setCheckable(true);
    setChecked(current);
    setText(chartTypeName(i18n::t(), type));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(compact ? kCompactTypeRowHeight : kTypeRowHeight);
    if (current) {
        check_ = new GlyphView(glyph::check, kIconSize, this);
        check_->setObjectName(QStringLiteral("chart-type-check"));
    }
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (current)
        fade_->start();
}

QSize ChartTypeRow::sizeHint() const {
    return {ChartTypeButton::kMenuWidth - 8, compact_ ? kCompactTypeRowHeight : kTypeRowHeight};
}

void ChartTypeRow::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QColor fill = style.highlight;
        fill.setAlphaF(fill.alphaF() * fade_->currentValue().toDouble());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), style.radiusSm, style.radiusSm);
    }
    const QRect content = rect().adjusted(10, 4, -10, -4);
    const QRect icon(content.left(), content.center().y() - kIconSize / 2, kIconSize, kIconSize);
    drawGlyph(painter, icon, chartTypeGlyph(type_), style.textStrong, kIconSize, false,
              chartTypeGlyphIsLight(type_));
    int right = content.right();
    if (check_) {
        check_->setColor(style.accent);
        check_->move(right - kIconSize + 1, content.center().y() - kIconSize / 2);
        right -= kIconSize + 8;
    }
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(style.textStrong);
    const QRect label(icon.right() + 1 + 10, content.top(), right - icon.right() - 10,
                      content.height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}

ChartTypeList::ChartTypeList(std::optional<ChartType> current, bool compact, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chart-type-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::optional<int> group;
    for (const ChartType type : offeredChartTypes()) {
        if (group && *group != chartTypeGroup(type)) {
            auto* divider = new ChartDivider(Qt::Horizontal, kDividerHeight, this);
            divider->setObjectName(QStringLiteral("chart-type-divider"));
            column->addWidget(divider);
            ++dividers_;
        }
        group = chartTypeGroup(type);
        auto* row = new ChartTypeRow(type, current == type, compact, this);
        connect(row, &QAbstractButton::clicked, this, [this, type] { emit picked(type); });
        column->addWidget(row);
        rows_.push_back(row);
    }
}

ChartTypeButton::ChartTypeButton(chart::ChartController& controller, QWidget* parent)
    : QAbstractButton(parent), controller_(controller), type_(controller.style()->type) {
    setObjectName(QStringLiteral("chart-type-button"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &ChartTypeButton::toggleMenu);
    intents_ = controller_.intents().listen([this](const chart::ChartIntent& intent) {
        if (!std::holds_alternative<chart::ChartStyleChanged>(intent))
            return;
        const ChartType now = controller_.style()->type;
        if (now != type_) {
            type_ = now;
            refresh();
        }
    });
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

ChartTypeButton::~ChartTypeButton() {
    if (menu_ && menu_->isWindow())
        delete menu_;
}

bool ChartTypeButton::compact() const {
    const WindowContext* context = WindowContext::find(this);
    return context ? context->isCompact() : window()->width() < WindowContext::kCompactWidth;
}

QSize ChartTypeButton::sizeHint() const {
    return compact() ? QSize(44, kIconSize + 12) : QSize(kIconSize + 16, kIconSize + 12);
}

void ChartTypeButton::refresh() {
    const QString name = chartTypeName(i18n::t(), type_);
    setToolTip(name);
    setAccessibleName(name);
    update();
}

void ChartTypeButton::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintButtonGround(painter, *this, style);
    drawGlyph(painter, rect(), chartTypeGlyph(type_), style.textStrong, kIconSize, false,
              chartTypeGlyphIsLight(type_));
}

void ChartTypeButton::toggleMenu() {
    if (menu_) {
        if (menu_->isWindow())
            menu_->close();
        return;
    }
    if (compact())
        openSheet();
    else
        openPopup();
}

void ChartTypeButton::openPopup() {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    auto* popup = new ChartPopup(this);
    popup->setObjectName(QStringLiteral("chart-type-menu"));
    popup->setFixedWidth(kMenuWidth);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(4, 4, 4, 4);
    auto* list = new ChartTypeList(type_, false, popup);
    column->addWidget(list);
    connect(list, &ChartTypeList::picked, this, [this, popup](ChartType type) {
        popup->close();
        choose(type);
    });
    menu_ = popup;
    popup->showBelow(this, 4);
    (void)style;
}

void ChartTypeButton::openSheet() {
    WindowContext* context = WindowContext::find(this);
    if (!context)
        return openPopup();
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("chart-type-sheet"));
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, style.background);
    sheet->setPalette(palette);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 8, 8, 8);
    auto* title = new QLabel(i18n::t().chart.chartType(), sheet);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, style.chromeText);
    title->setPalette(titlePalette);
    column->addWidget(title);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new ChartTypeList(type_, true);
    scroll->setWidget(list);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    QPointer<ChartTypeButton> self(this);
    connect(list, &ChartTypeList::picked, sheet, [self, context](ChartType type) {
        context->overlays().closeSheet();
        if (self)
            self->choose(type);
    });
    menu_ = sheet;
    context->overlays().showSheet(sheet, {.maxHeight = 0.85});
}

void ChartTypeButton::choose(ChartType type) {
    if (type == controller_.style()->type)
        return;
    controller_.setChartType(type);
}

}  // namespace pm::app::terminal::ui
