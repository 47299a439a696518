#include "app/terminal/ui/ticket/ticket_units.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/panel_wheel.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/ticket/ticket_controls.h"
#include "app/terminal/ui/view_colors.h"

namespace pm::app::terminal::ui {

namespace {

// The design's box of the share of the largest order beside the slider.
constexpr int kSizeTextBox = 110;

QString rgba(QColor color, double alpha = 1.0) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

}  // namespace

TicketUnitsSection::TicketUnitsSection(trading::TicketModel& ticket, QWidget* parent)
    : QWidget(parent),
      ticket_(ticket),
      touch_(ticket.fit() != trading::TicketFit::docked),
      fold_(*this, touch_, QStringLiteral("ticket-units"),
            [this] { ticket_.setUnitsOpen(!ticket_.unitsOpen()); }) {
    QWidget* body = fold_.body();
    QVBoxLayout* inner = fold_.content();
    inner->addWidget(makeQtyRow(body));

    auto* presets = new QWidget(body);
    presets->setLayoutDirection(Qt::LeftToRight);
    auto* presetRow = new QHBoxLayout(presets);
    presetRow->setContentsMargins(0, 0, 0, 0);
    presetRow->setSpacing(4);
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const std::int64_t n = kQtyPresets[i];
        auto* chip = new QPushButton(presets);
        chip->setObjectName(QStringLiteral("ticket-qty-%1").arg(n));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setMinimumWidth(0);
        chip->setFixedHeight(touch_ ? 44 : 26);
        connect(chip, &QPushButton::clicked, this, [this, n] {
            qty_->setShownText(QString::number(n));
            ticket_.typeQty(QString::number(n));
        });
        presetRow->addWidget(chip, 1);
        presets_[i] = chip;
    }
    inner->addWidget(presets);
    inner->addWidget(makeSliderRow(body));
    inner->addWidget(makeCard(body));

    // Wraps onto a second line where it must: the warning reads whole.
    risk_ = new WrappedLabel(body);
    risk_->setObjectName(QStringLiteral("ticket-risk"));
    risk_->setTextFormat(Qt::PlainText);
    risk_->setWordWrap(true);
    inner->addWidget(risk_);

    liveListener_ = ticket_.liveSource().addListener([this] { refreshLive(); });
}

TicketUnitsSection::~TicketUnitsSection() = default;

QWidget* TicketUnitsSection::makeQtyRow(QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    qty_ = new TicketField(line);
    qty_->setObjectName(QStringLiteral("ticket-qty"));
    qty_->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont bold = qty_->font();
    bold.setWeight(QFont::Bold);
    qty_->setFont(bold);
    qty_->setFixedHeight(touch_ ? 44 : 34);
    qty_->onEdited = [this](const QString& text) { ticket_.typeQty(text); };
    contracts_ = new QLabel(line);
    contracts_->setTextFormat(Qt::PlainText);
    if (touch_) {
        down_ = new QToolButton(line);
        down_->setObjectName(QStringLiteral("ticket-qty-down"));
        down_->setText(QStringLiteral("\u2212"));
        up_ = new QToolButton(line);
        up_->setObjectName(QStringLiteral("ticket-qty-up"));
        up_->setText(QStringLiteral("+"));
        for (QToolButton* button : {down_, up_}) {
            button->setFixedSize(44, 44);
        }
        connect(down_, &QToolButton::clicked, this, [this] { ticket_.stepQty(-1); });
        connect(up_, &QToolButton::clicked, this, [this] { ticket_.stepQty(1); });
        qty_->setAlignment(Qt::AlignCenter);
        row->addWidget(down_);
        row->addWidget(qty_, 1);
        row->addWidget(contracts_);
        row->addWidget(up_);
    } else {
        contracts_->setFixedHeight(34);
        contracts_->setContentsMargins(8, 0, 8, 0);
        row->addWidget(qty_, 1);
        row->addWidget(contracts_);
    }
    return line;
}

QWidget* TicketUnitsSection::makeSliderRow(QWidget* parent) {
    sliderRow_ = new QWidget(parent);
    sliderColumn_ = new QVBoxLayout(sliderRow_);
    sliderColumn_->setContentsMargins(0, 0, 0, 0);
    sliderColumn_->setSpacing(2);
    auto* row = new QHBoxLayout();
    sliderColumn_->addLayout(row);
    sliderLine_ = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    sizeCaption_ = new QLabel(sliderRow_);
    sizeCaption_->setTextFormat(Qt::PlainText);
    slider_ = new QSlider(Qt::Horizontal, sliderRow_);
    slider_->setObjectName(QStringLiteral("ticket-size"));
    leaveWheelToPanel(*slider_);
    slider_->setRange(0, 100);
    slider_->setSingleStep(1);
    slider_->setPageStep(10);
    if (!touch_) {
        slider_->setFixedHeight(16);
    }
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!maxQty_ || *maxQty_ < 1) {
            return;
        }
        const std::int64_t n = sliderQty(*maxQty_, value);
        qty_->setShownText(QString::number(n));
        ticket_.typeQty(QString::number(n));
    });
    sizeText_ = new QLabel(sliderRow_);
    sizeText_->setObjectName(QStringLiteral("ticket-size-text"));
    sizeText_->setTextFormat(Qt::PlainText);
    sizeText_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(sizeCaption_);
    if (touch_) {
        row->addWidget(slider_, 2);
        row->addWidget(sizeText_, 1);
    } else {
        // In a box 110 wide beside the slider; a longer translation goes under it (placeSizeText).
        sizeText_->setMinimumWidth(kSizeTextBox);
        row->addWidget(slider_, 1);
        row->addWidget(sizeText_);
    }
    return sliderRow_;
}

void TicketUnitsSection::placeSizeText() {
    if (touch_) {
        return;
    }
    const bool below = sizeText_->fontMetrics().horizontalAdvance(sizeText_->text()) > kSizeTextBox;
    if (below == sizeTextBelow_) {
        return;
    }
    sizeTextBelow_ = below;
    sliderLine_->removeWidget(sizeText_);
    sliderColumn_->removeWidget(sizeText_);
    if (below) {
        sizeText_->setMinimumWidth(0);
        sliderColumn_->addWidget(sizeText_, 0, Qt::AlignTrailing);
    } else {
        sizeText_->setMinimumWidth(kSizeTextBox);
        sliderLine_->addWidget(sizeText_);
    }
}

QWidget* TicketUnitsSection::makeCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("ticket-sizing-card"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(3);
    static constexpr const char* kKeys[] = {"ticket-trade-value", "ticket-margin-required",
                                            "ticket-available-margin"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout();
        // The label gives way to the figure: at a large text size, or in a long translation, it
        // goes on to a second line beside the amount, which stays whole on one.
        cardLabels_[i] = new WrappedLabel(card);
        cardLabels_[i]->setWordWrap(true);
        cardValues_[i] = new QLabel(card);
        cardValues_[i]->setObjectName(QString::fromLatin1(kKeys[i]));
        cardValues_[i]->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        QFont bold = cardValues_[i]->font();
        bold.setWeight(QFont::Bold);
        cardValues_[i]->setFont(bold);
        for (QLabel* label : {cardLabels_[i], cardValues_[i]}) {
            label->setTextFormat(Qt::PlainText);
        }
        row->addWidget(cardLabels_[i], 1);
        row->addWidget(cardValues_[i]);
        rows->addLayout(row);
    }
    return card;
}

void TicketUnitsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (refreshesOn(event)) {
        refresh();
    }
}

void TicketUnitsSection::refresh() {
    if (ticket_.disposed()) {
        return;
    }
    const auto& texts = i18n::t().ticket;
    fold_.display(texts.units(), ticket_.unitsOpen(), texts.unitsTip());

    qty_->setShownText(ticket_.qtyText());
    qty_->setToolTip(texts.contractsToTrade());
    qty_->setAccessibleName(texts.contractsToTrade());
    contracts_->setText(touch_ ? texts.contractsSuffix() : texts.contracts());
    if (touch_) {
        down_->setToolTip(texts.oneFewer());
        down_->setAccessibleName(texts.oneFewer());
        down_->setEnabled(ticket_.qty() >= 2);
        up_->setToolTip(texts.oneMore());
        up_->setAccessibleName(texts.oneMore());
    }
    refreshLive();

    const ViewColors colors = ViewColors::of(this);
    // A line that wraps never parts a figure from its unit.
    risk_->setText(view_.riskText);
    risk_->setToolTip(view_.riskText);
    setWindowTextColour(risk_, view_.noStop ? colors.warning : colors.textSoft);
}

void TicketUnitsSection::refreshLive() {
    if (ticket_.disposed()) {
        return;
    }
    const UnitsInput input = unitsInputOf(ticket_);
    const ViewColors colors = ViewColors::of(this);
    const i18n::Fmt& fmt = i18n::Fmt::current();
    if (!shown_.changed({input, colors, &i18n::t(), &fmt})) {
        return;
    }
    maxQty_ = input.maxQty;
    const UnitsView previous = std::move(view_);
    view_ = unitsOf(input, fmt);
    const auto& texts = i18n::t().ticket;

    const bool restyled = presetColors_.changed(colors);
    if (restyled) {
        const QString disabled = rgba(colors.textSoft, 0.45);
        const auto sheet = [&](const QString& look) {
            return QStringLiteral(
                       "QPushButton { %1 border-radius: 4px; padding: 0; } "
                       "QPushButton:disabled { color: %2; }")
                .arg(look, disabled);
        };
        presetSheets_[0] =
            sheet(QStringLiteral("background-color: %1; border: 1px solid %2; color: %2;")
                      .arg(rgba(colors.accent, 0.16), rgba(colors.accent)));
        presetSheets_[1] =
            sheet(QStringLiteral("background-color: %1; border: 1px solid %2; color: %3;")
                      .arg(rgba(colors.raised), rgba(colors.border), rgba(colors.text)));
    }
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const PresetView& preset = view_.presets[i];
        if (!restyled && i < previous.presets.size() && previous.presets[i] == preset) {
            continue;
        }
        QPushButton* chip = presets_[i];
        chip->setText(preset.text);
        setTip(chip, preset.tooltip);
        setName(chip, preset.text);
        chip->setEnabled(preset.enabled);
        restyle(chip, presetSheets_[preset.chosen ? 0 : 1]);
    }

    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(view_.sliderValue);
    }
    slider_->setEnabled(view_.sliderUsable);
    sizeCaption_->setText(texts.size());
    sizeText_->setText(view_.sliderText);
    placeSizeText();
    setTip(sliderRow_, view_.sliderTooltip);
    setTip(slider_, view_.sliderTooltip);
    setName(slider_, texts.size());

    cardLabels_[0]->setText(texts.tradeValue());
    cardLabels_[1]->setText(texts.marginRequired());
    cardLabels_[2]->setText(texts.availableMargin());
    cardValues_[0]->setText(view_.tradeValue);
    cardValues_[1]->setText(view_.marginRequired);
    cardValues_[2]->setText(view_.availableMargin);
}

}  // namespace pm::app::terminal::ui
