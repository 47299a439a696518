/*
 * Shows who listed a contract from a repository, with its badges and a link, and runs the dialog
 * that delists a contract. In the credit block everything passes through refresh: a catalog
 * change, a language change or a new symbol looks the contract up again and sets every part from
 * the result. The delisting is a coroutine that asks, sends the request and reports, and since
 * widgets can go away while it waits, it holds them by guarded pointers and checks these after
 * each wait.
 */
#include "app/terminal/ui/listing_credit_view.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/listing_credit.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"

namespace pm::app::listing {
namespace {

QFont creditFont(int pixels, bool underline = false) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

// The repository link: a repository mark, the name underlined and cut with an ellipsis, and
// an external-link mark, in a target at least 44 high.
class RepoLinkButton : public QAbstractButton {
  public:
    explicit RepoLinkButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setLook(const QColor& colour) {
        colour_ = colour;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(creditFont(12, true));
        // A text 100 wide asks for 100 + 24 + 16 = 140. Painting then has 140 - 16 - 16 = 108 for
        // the text, so at its hinted width the name is not cut, and the link mark, starting at
        // 122, still fits.
        return {metrics.horizontalAdvance(text()) + 2 * kMark + 16, ListingCredit::kLinkHeight};
    }
    // At this least width of 64 the text keeps 64 - 32 = 32 pixels and is cut to fit them.
    QSize minimumSizeHint() const override { return {2 * kMark + 40, ListingCredit::kLinkHeight}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour_, 1.2));
        const double mid = height() / 2.0;
        // The repository mark: a small book.
        const QRectF book(1, mid - 5, 9, 10);
        painter.drawRoundedRect(book, 1.5, 1.5);
        painter.drawLine(QPointF(book.left() + 2.5, book.top()),
                         QPointF(book.left() + 2.5, book.bottom()));
        const QFont font = creditFont(12, true);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int textLeft = kMark + 4;
        // Below a width of 32 the marks alone use up the space; the room is then held at zero
        // instead of turning negative.
        const int room = std::max(0, width() - textLeft - kMark - 4);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        painter.drawText(QRect(textLeft, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
        // The external-link mark: an arrow out of a box.
        const double x = textLeft + metrics.horizontalAdvance(shown) + 6;
        // The mark follows the text as shown, after any cut, so it stays next to a short name
        // instead of standing at the button's far edge.
        const QRectF box(x, mid - 4, 8, 8);
        painter.drawLine(box.topLeft() + QPointF(3, 0), box.topLeft());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.bottomRight(), box.bottomRight() - QPointF(0, 3));
        painter.drawLine(box.center(), box.topRight() + QPointF(1, -1));
        painter.drawLine(box.topRight() + QPointF(-3, -1), box.topRight() + QPointF(1, -1));
        painter.drawLine(box.topRight() + QPointF(1, -1), box.topRight() + QPointF(1, 3));
    }

  private:
    static constexpr int kMark = 12;
    QColor colour_;
};

}  // namespace

ListingCredit::ListingCredit(QString symbol, Options options, QWidget* parent)
    : QWidget(parent),
      symbol_(std::move(symbol)),
      catalog_(options.catalog != nullptr ? *options.catalog
                                          : terminal::ContractCatalog::instance()),
      launcher_(options.launcher) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    credit_ = terminal::plainLabel(this);
    credit_->setObjectName(QStringLiteral("listing-credit"));
    // The width of the text is ignored, so a long credit does not force the surrounding layout
    // wider.
    credit_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(credit_);

    badges_ = new QWidget(this);
    badges_->setObjectName(QStringLiteral("listing-scout"));
    auto* row = new QHBoxLayout(badges_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto badgeLabel = [this, row](const char* text) {
        QLabel* label = terminal::plainLabel(badges_);
        label->setText(QString::fromUtf8(text));
        row->addWidget(label);
        return label;
    };
    starIcon_ = badgeLabel("\u2605");
    stars_ = badgeLabel("");
    // The space between the badges is a label of its own, so that refresh can hide it when only
    // one badge is shown.
    gap_ = badgeLabel("   ");
    graduatedIcon_ = badgeLabel("\u2714");
    graduated_ = badgeLabel("");
    row->addStretch(1);
    column->addWidget(badges_);

    auto* link = new RepoLinkButton(this);
    link->setObjectName(QStringLiteral("listing-repo"));
    // The repository is read at the click, not when connecting, so the link opens that of the
    // contract shown at that moment.
    connect(link, &QAbstractButton::clicked, this, [this] {
        if (!repo_.isEmpty()) {
            openRepo(repo_, launcher_);
        }
    });
    link_ = link;
    column->addWidget(link_, 0, Qt::AlignLeading);

    // Both subscriptions and the first refresh come after all the parts are built, because refresh
    // uses each of them without a null check.
    catalogListener_ = catalog_.addListener([this] { refresh(); });
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
    refresh();
}

ListingCredit::~ListingCredit() = default;

void ListingCredit::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        refresh();
    }
}

QString ListingCredit::badgeText() const {
    QStringList parts;
    // isHidden asks for the label's own flag, as refresh set it. isVisible would also be false
    // while a parent is not on screen, and the text would then come out empty.
    if (!stars_->isHidden()) {
        parts << stars_->text();
    }
    if (!graduated_->isHidden()) {
        parts << graduated_->text();
    }
    return parts.join(QStringLiteral("   "));
}

void ListingCredit::refresh() {
    // The contract is looked up anew each time and its pointer is not kept past this call; an
    // unknown symbol gives null and ends in the hidden state below.
    const api::ContractWire* contract = catalog_[symbol_];
    const std::optional<ListingCreditLines> lines =
        contract != nullptr ? listingCreditOf(*contract) : std::nullopt;
    if (!lines) {
        // Cleared along with hiding, so that a click handled afterwards finds nothing to open.
        repo_.clear();
        setVisible(false);
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QColor muted = terminal::argb(theme.textMuted());
    repo_ = lines->repo;
    credit_->setText(lines->credit.value_or(QString()));
    credit_->setVisible(lines->credit.has_value());
    terminal::setLabelLook(credit_, creditFont(11), muted);

    starIcon_->setVisible(lines->stars.has_value());
    stars_->setVisible(lines->stars.has_value());
    stars_->setText(lines->stars.value_or(QString()));
    graduatedIcon_->setVisible(lines->graduated.has_value());
    graduated_->setVisible(lines->graduated.has_value());
    graduated_->setText(lines->graduated.value_or(QString()));
    // With stars alone or graduation alone there is nothing to set apart; the gap shows only
    // between two badges.
    gap_->setVisible(lines->stars.has_value() && lines->graduated.has_value());
    badges_->setVisible(lines->stars.has_value() || lines->graduated.has_value());
    for (QLabel* label : {stars_, gap_, graduated_}) {
        terminal::setLabelLook(label, creditFont(11), muted);
    }
    terminal::setLabelLook(starIcon_, creditFont(11), terminal::argb(kStarColour));
    terminal::setLabelLook(graduatedIcon_, creditFont(11), terminal::argb(theme.chart->up));

    const auto& fmt = i18n::Fmt::current();
    // Only the shown text goes through the formatter; repo_ keeps the plain value, which is the
    // one opened.
    link_->setText(fmt.ltr(lines->repo));
    link_->setToolTip(i18n::t().listing.openRepo());
    link_->setAccessibleName(i18n::t().listing.openRepo());
    // The cast holds because the constructor sets link_ to a RepoLinkButton and nothing else
    // assigns it. The member has the base type since that class is local to this file.
    static_cast<RepoLinkButton*>(link_)->setLook(muted);
    link_->updateGeometry();
    setVisible(true);
}

// --- confirmDelist ---

namespace {

// The modal question; true only for "delist-confirm".
QCoro::Task<bool> askToDelist(QWidget* context, const QString& shownSymbol) {
    const auto& texts = i18n::t();
    // The dialog is a child of the context's window and can be destroyed with it during the wait,
    // so it is held by a guarded pointer.
    QPointer<QDialog> dialog = new QDialog(context->window());
    dialog->setObjectName(QStringLiteral("delist-dialog"));
    dialog->setModal(true);
    const QString title = texts.listing.delistTitle({.symbol = shownSymbol});
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    QLabel* heading = terminal::plainLabel(dialog);
    heading->setObjectName(QStringLiteral("delist-title"));
    heading->setText(title);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    QLabel* body = terminal::plainLabel(dialog);
    body->setObjectName(QStringLiteral("delist-body"));
    body->setText(texts.listing.delistBody());
    body->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(texts.common.cancel(), dialog);
    cancel->setObjectName(QStringLiteral("delist-cancel"));
    cancel->setFlat(true);
    auto* yes = new QPushButton(texts.listing.delist(), dialog);
    yes->setObjectName(QStringLiteral("delist-confirm"));
    // Enter answers yes, unless the focus is on another button that takes Enter itself.
    yes->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // Any way of closing but "delist-confirm" is no, the dialog's end by its window included.
    core::Completer<bool> answer;
    QObject::connect(dialog.data(), &QDialog::finished, [answer](int result) mutable {
        answer.tryComplete(result == QDialog::Accepted);
    });
    // An ordinary close gets here too, once deleteLater ends the dialog, but by then the finished
    // signal has given the answer. This one counts when the dialog is destroyed without finishing.
    QObject::connect(dialog.data(), &QObject::destroyed,
                     [answer]() mutable { answer.tryComplete(false); });
    // open returns at once, so the answer is awaited below while the event loop keeps running.
    dialog->open();
    const core::SharedTask<bool> answered = answer.future();
    const bool confirmed = co_await answered;
    if (dialog) {
        dialog->deleteLater();
    }
    co_return confirmed;
}

}  // namespace

// The symbol is taken by value because it is used again after the dialog has been awaited, when a
// reference into the caller could be dangling. Listings given in the options must live until the
// request has ended.
QCoro::Task<void> confirmDelist(QWidget* context, QString symbol, ConfirmDelistOptions options) {
    if (context == nullptr) {
        co_return;
    }
    QPointer<QWidget> caller = context;
    const QString shown = i18n::Fmt::current().ltr(symbol);
    const bool yes = co_await askToDelist(context, shown);
    // A yes is not enough: if the caller has gone while the question was up, nothing is delisted.
    if (!yes || !caller) {
        co_return;
    }
    api::EndpointListings& listings =
        options.listings != nullptr ? *options.listings : auth::client().listings;
    const DelistOutcome outcome = co_await delistContract(listings, symbol, shown);
    // The caller can also go while the request runs. The delisting then still takes its course,
    // and only the toast is left out.
    if (caller) {
        terminal::showToast(caller, outcome.message, outcome.kind);
    }
}

}  // namespace pm::app::listing
