#include "app/screens/consent_banner.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/consent.h"
#include "app/settings/legal_links.h"
#include "app/terminal/ui/app_style.h"
#include "app/terminal/ui/box_blur.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::screens {

namespace {

const QString kPrivacyAnchor = QStringLiteral("privacy");

void setBannerTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

QPushButton* answerButton(const char* key, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setMinimumHeight(44);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    // No keyboard focus before the banner's first frame.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Elevation 6: a soft shadow of the card's rounded face, 3 below it. It is blurred once for each
// size and then only copied: a shadow made from the card's painting would paint the card into a
// pixmap and blur it again each time the page beneath repaints, at every tick of the market.
class CardShadow : public QGraphicsEffect {
  public:
    static constexpr double kBlur = 18;
    static constexpr double kOffset = 3;
    static constexpr int kAlpha = 90;

    explicit CardShadow(QObject* parent) : QGraphicsEffect(parent) {}

    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-kBlur, -kBlur + kOffset, kBlur, kBlur + kOffset);
    }

  protected:
    void draw(QPainter* painter) override {
        const QRectF face = sourceBoundingRect(Qt::LogicalCoordinates);
        const auto* widget = qobject_cast<const QWidget*>(parent());
        const double radius =
            widget != nullptr ? terminal::WindowContext::themeOf(widget).radii().lg : 0;
        const double dpr =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        prepare(face.size().toSize(), radius, dpr);
        painter->drawImage(face.topLeft() + QPointF(-kBlur, -kBlur + kOffset), shadow_);
        drawSource(painter);
    }

  private:
    void prepare(QSize size, double radius, double dpr) {
        if (size == size_ && radius == radius_ && dpr == dpr_ && !shadow_.isNull()) {
            return;
        }
        size_ = size;
        radius_ = radius;
        dpr_ = dpr;
        shadow_ = terminal::softShadow(size, radius, kBlur, QColor(0, 0, 0, kAlpha), dpr, 1);
    }

    QImage shadow_;
    QSize size_;
    double radius_ = 0;
    double dpr_ = 0;
};

}  // namespace

// ---- Banner

Banner::Banner(shell::Analytics& analytics, QWidget* parent)
    : QWidget(parent), analytics_(analytics) {
    setObjectName(QStringLiteral("consent-banner"));
    // The banner's buttons stay in reach while a notice tells of the sign-in.
    terminal::keepClearOfNotices(*this);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    title_ = new terminal::WrappedLabel(this);
    title_->setObjectName(QStringLiteral("consent-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    column->addWidget(title_);
    column->addSpacing(6);
    body_ = new terminal::WrappedLabel(this);
    body_->setObjectName(QStringLiteral("consent-body"));
    body_->setWordWrap(true);
    body_->setLineHeight(kBodyLineHeight);
    QFont bodyFont = body_->font();
    bodyFont.setPixelSize(12);
    body_->setFont(bodyFont);
    connect(body_, &QLabel::linkActivated, this, [](const QString& anchor) {
        if (anchor == kPrivacyAnchor) {
            // A failure to open is the system's to report.
            core::detach(shell::LegalDoc(shell::LegalDoc::privacy).open(),
                         QStringLiteral("consent: opening the privacy policy: "));
        }
    });
    column->addWidget(body_);
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    decline_ = answerButton("consent-decline", this);
    allow_ = answerButton("consent-allow", this);
    row->addWidget(decline_, 1);
    row->addWidget(allow_, 1);
    column->addLayout(row);
    connect(decline_, &QPushButton::clicked, this, [this] {
        core::detach(analytics_.decide(false), QStringLiteral("consent: declining: "));
    });
    connect(allow_, &QPushButton::clicked, this, [this] {
        core::detach(analytics_.decide(true), QStringLiteral("consent: allowing: "));
    });
    setGraphicsEffect(new CardShadow(this));
    refresh();
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
}

QRect Banner::face() const {
    return rect();
}

void Banner::refresh() {
    terminal::WindowContext::follow(*this, context_, [this] { refresh(); });
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const terminal::TerminalChrome& chrome = theme.chrome;
    const auto& texts = i18n::t().consent;
    title_->setText(texts.titleApp());
    setBannerTextColour(*title_, terminal::argb(chrome.text));
    // The question, then our own link to the privacy policy, which the pointer opens (the
    // keyboard goes to the answers).
    const QString question = texts.bodyApp();
    const QString privacy = shell::LegalDoc(shell::LegalDoc::privacy).title();
    body_->setSpannedText(question + privacy, {{.start = question.size(),
                                                .length = privacy.size(),
                                                .colour = terminal::argb(chrome.textSecondary),
                                                .anchor = kPrivacyAnchor}});
    body_->setFocusPolicy(Qt::NoFocus);
    setBannerTextColour(*body_, terminal::argb(chrome.textSecondary));
    decline_->setText(texts.decline());
    allow_->setText(texts.allow());
    const QString buttonSheet =
        QStringLiteral("QPushButton { color: %1; border: 1px solid %2; background: transparent; }")
            .arg(terminal::cssRgba(terminal::argb(chrome.text)),
                 terminal::cssRgba(terminal::argb(chrome.border)));
    decline_->setStyleSheet(buttonSheet);
    allow_->setStyleSheet(buttonSheet);
    update();
}

void Banner::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = theme.radii().lg;
    painter.setPen(QPen(terminal::argb(theme.chrome.border), 1));
    painter.setBrush(terminal::argb(theme.chrome.overlay));
    painter.drawRoundedRect(QRectF(face()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!ready_ && !readyPending_) {
        // Ready once this first frame is done.
        readyPending_ = true;
        QTimer::singleShot(0, this, [this] { setReady(); });
    }
}

void Banner::setReady() {
    ready_ = true;
    decline_->setFocusPolicy(Qt::StrongFocus);
    allow_->setFocusPolicy(Qt::StrongFocus);
}

void Banner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// ---- ConsentBanner

ConsentBanner::ConsentBanner(QWidget* page, shell::Analytics& analytics, QWidget* parent)
    : QWidget(parent), analytics_(analytics), page_(page) {
    setObjectName(QStringLiteral("consent-frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (page != nullptr) {
        layout->addWidget(page);
    }
    listening_ = analytics_.addListener([this] { refresh(); });
    refresh();
}

void ConsentBanner::refresh() {
    const bool pending = analytics_.consent() == shell::AnalyticsConsent::pending;
    if (!pending) {
        // Gone in the same frame as the answer; the click that answered may still be running.
        if (banner_) {
            banner_->hide();
            banner_->deleteLater();
            banner_ = nullptr;
        }
        return;
    }
    if (!banner_) {
        banner_ = new Banner(analytics_, this);
        // It grows when its texts or the window's style change: placed again each time.
        banner_->installEventFilter(this);
        banner_->show();
    }
    place();
}

void ConsentBanner::place() {
    if (!banner_) {
        return;
    }
    const int room = std::max(0, width() - 2 * Banner::kMargin);
    const int bannerWidth = std::min(Banner::kMaxWidth, room);
    const int height =
        std::max(banner_->heightForWidth(bannerWidth), banner_->minimumSizeHint().height());
    banner_->setGeometry((width() - bannerWidth) / 2, this->height() - Banner::kMargin - height,
                         bannerWidth, height);
    banner_->raise();
}

bool ConsentBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == banner_ && event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ConsentBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace pm::app::screens
