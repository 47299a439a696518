/*
 * Builds and shows the list-a-repository sheet, as a bottom sheet in compact windows and as a
 * frameless dialog elsewhere. The constructor creates the widgets once without their texts; the
 * refresh methods then fill them from ListRepoState whenever the state or the language changes.
 * User input goes the other way, from widget signals into the state, whose notification leads back
 * to refresh(). The sheet ends by emitting closed(), with the new contract's symbol or with
 * nothing, and showListRepoSheet() hands that value to its caller.
 */
#include "app/listing/ui/list_repo_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/phone_sheet.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/contract_catalog.h"
#include "app/terminal/icon_images.h"
#include "app/terminal/ui/flow_layout.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::listing {
namespace {

constexpr int kListDialogMaxWidth = 560;
constexpr int kListDialogMaxHeight = 720;
constexpr int kAvatarSize = 40;
constexpr int kListSpinnerSize = 14;
// Taller than any window: the bottom sheet's cap decides the compact sheet's height.
constexpr int kCompactWantedHeight = 1 << 20;

QFont sheetFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(terminal::uiFontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The repository's picture: a rounded tile with the name's first letter, covered by the image
// once it arrived.
class RepoAvatar final : public QWidget {
  public:
    explicit RepoAvatar(QWidget* parent) : QWidget(parent) {
        setFixedSize(kAvatarSize, kAvatarSize);
    }
    // Letter and image are both handed over, since the letter stands in for as long as there is no
    // image.
    void set(QString letter, std::optional<QImage> image, QColor tile, QColor text) {
        letter_ = std::move(letter);
        image_ = std::move(image);
        tile_ = tile;
        text_ = text;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, tile_);
        if (image_) {
            // The clip rounds the image's corners. The tile is filled before it, so a transparent
            // image shows the tile colour behind it.
            painter.setClipPath(tile);
            // The image is scaled to the full square, so one that is not square is stretched.
            painter.drawImage(QRectF(rect()), *image_);
            return;
        }
        painter.setPen(text_);
        painter.setFont(sheetFont(17, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, letter_);
    }

  private:
    QString letter_;
    std::optional<QImage> image_;
    QColor tile_;
    QColor text_;
};

// Takes the part after the last slash: "octo/tools" gives "T", a text without a slash gives its
// own first letter, and an empty name such as in "octo/" gives "?".
QString repoAvatarLetter(const QString& repo) {
    const int slash = repo.lastIndexOf(u'/');
    const QString name = slash >= 0 ? repo.mid(slash + 1) : repo;
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QPushButton* sheetButton(const QString& key, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    return button;
}

}  // namespace

// Without a catalog or an image store in the options the shared instances are used. The sheet
// keeps references to them and to the listings endpoint, so these must outlive it.
ListRepoSheet::ListRepoSheet(Options options, QWidget* parent)
    : QWidget(parent),
      state_(options.listings),
      compact_(options.compact),
      catalog_(options.catalog != nullptr ? *options.catalog
                                          : terminal::ContractCatalog::instance()),
      images_(options.images != nullptr ? *options.images : terminal::IconImages::instance()),
      sizes_(sizesFor(options.compact)) {
    setObjectName(QStringLiteral("list-repo-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(sizes_.sidePadding, 4, sizes_.sidePadding, 16);
    box->setSpacing(10);

    intro_ = terminal::plainLabel(body);
    intro_->setWordWrap(true);
    box->addWidget(intro_);

    repoLabel_ = terminal::plainLabel(body);
    box->addWidget(repoLabel_);
    auto* repoRow = new QHBoxLayout();
    repoRow->setSpacing(8);
    repoField_ = new QLineEdit(body);
    repoField_->setObjectName(QStringLiteral("list-repo-field"));
    repoField_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText);
    repoField_->setMinimumHeight(sizes_.buttonHeight);
    // textChanged also reports text set by code, so the state follows the field however its
    // content changes.
    connect(repoField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { state_.repoEdited(text); });
    // Return works while the check button is disabled by a running check: a new check then starts
    // and replaces the one in flight.
    connect(repoField_, &QLineEdit::returnPressed, this, [this] { startCheck(); });
    repoRow->addWidget(repoField_, 1);
    check_ = sheetButton(QStringLiteral("list-repo-check"), body);
    check_->setFixedHeight(sizes_.buttonHeight);
    connect(check_, &QPushButton::clicked, this, [this] { startCheck(); });
    repoRow->addWidget(check_);
    box->addLayout(repoRow);

    checkingRow_ = new QWidget(body);
    checkingRow_->setObjectName(QStringLiteral("list-repo-checking-row"));
    auto* checkingLine = new QHBoxLayout(checkingRow_);
    checkingLine->setContentsMargins(0, 0, 0, 0);
    checkingLine->setSpacing(8);
    checkingSpinner_ = new terminal::ui::ProgressSpinner(kListSpinnerSize, checkingRow_);
    checkingSpinner_->setObjectName(QStringLiteral("list-repo-checking-spinner"));
    checkingLine->addWidget(checkingSpinner_);
    checking_ = terminal::plainLabel(checkingRow_);
    checking_->setObjectName(QStringLiteral("list-repo-checking"));
    checkingLine->addWidget(checking_, 1);
    box->addWidget(checkingRow_);

    // The card, the rules and the form stay in the layout and are merely hidden until a check
    // finds a repository.
    card_ = new QWidget(body);
    card_->setObjectName(QStringLiteral("list-repo-card"));
    auto* cardRow = new QHBoxLayout(card_);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(10);
    avatar_ = new RepoAvatar(card_);
    cardRow->addWidget(avatar_, 0, Qt::AlignTop);
    auto* cardText = new QVBoxLayout();
    repoName_ = terminal::plainLabel(card_);
    repoName_->setObjectName(QStringLiteral("list-repo-name"));
    repoName_->setWordWrap(true);
    facts_ = terminal::plainLabel(card_);
    facts_->setObjectName(QStringLiteral("list-repo-facts"));
    facts_->setWordWrap(true);
    cardText->addWidget(repoName_);
    cardText->addWidget(facts_);
    cardRow->addLayout(cardText, 1);
    box->addWidget(card_);

    rules_ = new QWidget(body);
    rulesColumn_ = new QVBoxLayout(rules_);
    rulesColumn_->setContentsMargins(0, 0, 0, 0);
    rulesColumn_->setSpacing(6);
    box->addWidget(rules_);

    // makeForm() creates the form as a child of the sheet; adding it to this layout moves it under
    // the scrolled body.
    box->addWidget(makeForm());

    error_ = terminal::plainLabel(body);
    error_->setObjectName(QStringLiteral("list-repo-error"));
    error_->setWordWrap(true);
    box->addWidget(error_);
    // The stretch takes the spare height, so the content stays at the top when little of it is
    // visible.
    box->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The listeners are added after the widgets are built, because refresh() touches nearly all of
    // them and expects them to exist.
    stateListener_ = state_.addListener([this] { refresh(); });
    // A picture that arrives late changes nothing but the card, so the rest of the sheet is left
    // alone.
    imagesListener_ = images_.addListener([this] { refreshCard(); });
    terminal::WindowContext::followLanguage(*this, [this] { refresh(); });
    // The labels have no text or colours until this first call.
    refresh();
    repoField_->setFocus(Qt::OtherFocusReason);
}

// Closing first makes a check or list call that returns later leave without changing the state or
// calling refresh() on a sheet that is going away.
ListRepoSheet::~ListRepoSheet() {
    state_.close();
}

QWidget* ListRepoSheet::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(sizes_.sidePadding, 12, sizes_.sidePadding - 6, 8);
    title_ = terminal::plainLabel(header);
    title_->setObjectName(QStringLiteral("list-repo-title"));
    row->addWidget(title_, 1);
    close_ = sheetButton(QStringLiteral("list-repo-close"), header);
    close_->setFlat(true);
    close_->setText(QStringLiteral("\u2715"));
    close_->setFont(sheetFont(sizes_.closeIcon));
    // The state is closed before the signal, so a list call still in flight gives startList() no
    // symbol and closed() is not emitted a second time.
    connect(close_, &QPushButton::clicked, this, [this] {
        state_.close();
        emit closed(std::nullopt);
    });
    row->addWidget(close_);
    return header;
}

QWidget* ListRepoSheet::makeForm() {
    form_ = new QWidget(this);
    auto* box = new QVBoxLayout(form_);
    box->setContentsMargins(0, 6, 0, 0);
    box->setSpacing(6);
    tickerLabel_ = terminal::plainLabel(form_);
    box->addWidget(tickerLabel_);
    ticker_ = new QLineEdit(form_);
    ticker_->setObjectName(QStringLiteral("list-repo-ticker"));
    QFont tickerFont = sheetFont(20, QFont::Bold);
    tickerFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    ticker_->setFont(tickerFont);
    // textEdited fires for the user's input and not for setText(), so the server's suggestion,
    // which refreshForm() puts in, does not go through the formatter.
    connect(ticker_, &QLineEdit::textEdited, this,
            [this](const QString& text) { onTickerEdited(text); });
    box->addWidget(ticker_);
    tickerHint_ = terminal::plainLabel(form_);
    box->addWidget(tickerHint_);
    tickerError_ = terminal::plainLabel(form_);
    tickerError_->setObjectName(QStringLiteral("list-repo-ticker-error"));
    box->addWidget(tickerError_);

    categoryLabel_ = terminal::plainLabel(form_);
    box->addWidget(categoryLabel_);
    auto* chips = new QWidget(form_);
    auto* flow = new terminal::FlowLayout(chips, 6, 6);
    for (const QString& code : kListingCategories) {
        auto* chip = sheetButton(QStringLiteral("list-repo-category-") + code, chips);
        chip->setCheckable(true);
        chip->setMinimumHeight(sizes_.chipHeight);
        // A checkable button flips itself on a click. choose() returns without a notification when
        // the code is already chosen, so without the refresh that chip would look unchosen while
        // the state still holds it.
        connect(chip, &QPushButton::clicked, this, [this, code] {
            state_.choose(code);
            refresh();  // a tap on the chosen chip keeps it chosen
        });
        flow->addWidget(chip);
        // refreshForm() uses the code to find each chip's name and to compare it with the chosen
        // category.
        chips_.emplace(code, chip);
    }
    box->addWidget(chips);

    ipo_ = new QWidget(form_);
    ipo_->setObjectName(QStringLiteral("list-repo-ipo"));
    auto* ipoRow = new QHBoxLayout(ipo_);
    ipoRow->setContentsMargins(0, 4, 0, 4);
    auto* ipoText = new QVBoxLayout();
    ipoLabel_ = terminal::plainLabel(ipo_);
    ipoNote_ = terminal::plainLabel(ipo_);
    ipoText->addWidget(ipoLabel_);
    ipoText->addWidget(ipoNote_);
    ipoRow->addLayout(ipoText, 1);
    ipoPrice_ = terminal::plainLabel(ipo_);
    ipoPrice_->setObjectName(QStringLiteral("list-repo-ipo-price"));
    ipoRow->addWidget(ipoPrice_);
    box->addWidget(ipo_);

    dailyLimit_ = terminal::plainLabel(form_);
    dailyLimit_->setObjectName(QStringLiteral("list-repo-daily-limit"));
    dailyLimit_->setWordWrap(true);
    box->addWidget(dailyLimit_);

    // The button carries the progress itself: refreshForm() switches its label and its busy look
    // while the list call runs.
    submit_ = new terminal::ui::BusyButton(terminal::ui::BusyButton::SpinnerAt::icon, form_);
    submit_->setObjectName(QStringLiteral("list-repo-submit"));
    submit_->setFixedHeight(sizes_.buttonHeight);
    connect(submit_, &QPushButton::clicked, this, [this] { startList(); });
    box->addWidget(submit_);
    return form_;
}

void ListRepoSheet::startCheck() {
    core::detach(state_.check(), QStringLiteral("list repo: check: "));
}

// The sheet can be destroyed while the call runs, so the coroutine holds a QPointer, which turns
// null when that happens.
void ListRepoSheet::startList() {
    QPointer<ListRepoSheet> self = this;
    // The pointer is passed as a parameter and not captured: a coroutine copies its parameters
    // into its frame, while captures live in the lambda object, which is gone after this
    // statement.
    core::detach(
        [](QPointer<ListRepoSheet> sheet) -> QCoro::Task<void> {
            const std::optional<QString> symbol = co_await sheet->state_.list();
            // Without a symbol the sheet stays open, and the state's error tells the user why.
            if (sheet && symbol) {
                // Closed before the signal, in the same order as the close button, so the state is
                // already silent when the receiver reacts.
                sheet->state_.close();
                emit sheet->closed(symbol);
            }
        }(self),
        QStringLiteral("list repo: list: "));
}

// Pasting "my-repo" leaves "MYREP" in the field and in the state.
void ListRepoSheet::onTickerEdited(const QString& text) {
    const QString formatted = tickerFormat(text);
    // A text that already fits is not written back, so the cursor stays where the user is typing;
    // a corrected one puts it at the end. setText() does not emit textEdited, so this method is
    // not entered again.
    if (formatted != text) {
        ticker_->setText(formatted);
        ticker_->setCursorPosition(static_cast<int>(formatted.size()));
    }
    state_.tickerEdited(formatted);
}

// Only the height is overridden for the compact sheet; the width stays the layout's own.
QSize ListRepoSheet::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    return compact_ ? QSize(natural.width(), kCompactWantedHeight) : natural;
}

// The theme is looked up on every paint, so the background needs no stored colour.
void ListRepoSheet::paintEvent(QPaintEvent*) {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    QPainter(this).fillRect(rect(), terminal::argb(theme.chart->background));
}

// Rewrites the sheet from the state without asking what changed. It must therefore be cheap and
// harmless to repeat: it runs on each keystroke that changes the ticker as well as on replies and
// language changes.
void ListRepoSheet::refresh() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const ListRepoSheetState& s = state_.state();
    const QColor text = terminal::argb(theme.textPrimary());
    const QColor muted = terminal::argb(theme.textMuted());

    title_->setText(texts.listing.title());
    terminal::setLabelLook(title_, sheetFont(16, QFont::Bold), text);
    close_->setToolTip(texts.common.close());
    close_->setAccessibleName(texts.common.close());
    intro_->setText(texts.listing.intro());
    terminal::setLabelLook(intro_, sheetFont(13), muted);
    repoLabel_->setText(texts.listing.repoLabel());
    terminal::setLabelLook(repoLabel_, sheetFont(12, QFont::DemiBold), text);
    repoField_->setPlaceholderText(texts.listing.repoHint());
    check_->setText(texts.listing.check());
    // A running list call also blocks the button, matching check(), which would do nothing then.
    check_->setEnabled(!s.checking && !s.listing);
    checking_->setText(texts.listing.checking());
    terminal::setLabelLook(checking_, sheetFont(12), muted);
    checkingSpinner_->setColor(muted);
    checkingRow_->setVisible(s.checking);

    // A reply saying that the repository was not found counts as no result here: the card, rules
    // and form stay hidden and the error line speaks instead.
    const bool shown = s.result && !s.result->notFound;
    card_->setVisible(shown);
    rules_->setVisible(shown);
    form_->setVisible(shown);
    // refreshRules() and refreshForm() dereference the result without a test, so they may run only
    // under this condition.
    if (shown) {
        refreshCard();
        refreshRules();
        refreshForm();
    }
    // The error line is independent of the card: after a refused listing the form stays visible
    // with the error below it.
    error_->setVisible(s.error.has_value());
    error_->setText(s.error.value_or(QString()));
    terminal::setLabelLook(error_, sheetFont(12), terminal::argb(theme.chart->down));
}

void ListRepoSheet::refreshCard() {
    const ListRepoSheetState& s = state_.state();
    // The image listener calls this method directly, possibly before a check or after an edit
    // dropped the result, so it needs its own test.
    if (!s.result || s.result->notFound) {
        return;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const auto& fmt = i18n::Fmt::current();
    const api::ListingCheckWire& result = *s.result;
    const QString repo = result.repo.value_or(QString());
    // Cleared first, so that a repository without a picture does not keep the one shown before.
    repoImage_.reset();
    if (result.iconUrl && !result.iconUrl->isEmpty()) {
        // When the store has no image yet, the avatar shows the letter until the listener calls
        // this method again.
        repoImage_ = images_.image(*result.iconUrl);
    }
    // The constructor put a RepoAvatar into avatar_, which is what makes this cast valid.
    static_cast<RepoAvatar*>(avatar_)->set(repoAvatarLetter(repo), repoImage_,
                                           terminal::argb(theme.chrome.sunken),
                                           terminal::argb(theme.textPrimary()));
    repoName_->setText(fmt.ltr(repo));
    terminal::setLabelLook(repoName_, sheetFont(14, QFont::Bold),
                           terminal::argb(theme.textPrimary()));
    // A value missing from the reply is left out, and join() sets the separator only between those
    // present: with stars and a creation date but no activity there is one separator.
    QStringList facts;
    if (result.stars) {
        facts << QStringLiteral("\u2605 ") + fmt.number(static_cast<double>(*result.stars), 0);
    }
    if (result.createdAtMs) {
        facts << texts.listing.created({.date = listingDate(*result.createdAtMs)});
    }
    if (result.lastActivityMs) {
        facts << texts.listing.lastActivity({.date = listingDate(*result.lastActivityMs)});
    }
    facts_->setText(facts.join(QStringLiteral("  \u00B7  ")));
    facts_->setToolTip(result.stars ? texts.listing.stars() : QString());
    terminal::setLabelLook(facts_, sheetFont(12), terminal::argb(theme.textMuted()));
}

// Rows are rebuilt only for a new result or another language, since refresh() also runs for
// changes such as a typed ticker letter that leave the rules as they were.
void ListRepoSheet::refreshRules() {
    const ListRepoSheetState& s = state_.state();
    // The result sits inside the state, so its address stays the same from one check to the next.
    // The generation tells two results apart: rows built at 3 are stale once a check has raised it
    // to 4.
    if (rulesOf_ == &*s.result && rulesGeneration_ == s.generation &&
        rules_->property("lang") == i18n::Fmt::current().localeName()) {
        return;
    }
    rulesOf_ = &*s.result;
    rulesGeneration_ = s.generation;
    rules_->setProperty("lang", i18n::Fmt::current().localeName());
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted here,
    // the widget first because it is reached through the item.
    while (QLayoutItem* item = rulesColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const QColor up = terminal::argb(theme.chart->up);
    const QColor down = terminal::argb(theme.chart->down);
    for (const ListingRuleRow& rule : listingRuleRows(*s.result)) {
        auto* row = new QWidget(rules_);
        row->setObjectName(QStringLiteral("list-repo-rule-") + rule.code);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* icon = terminal::plainLabel(row);
        icon->setObjectName(rule.passed ? QStringLiteral("rule-passed")
                                        : QStringLiteral("rule-failed"));
        icon->setText(rule.passed ? QStringLiteral("\u2713") : QStringLiteral("\u2715"));
        terminal::setLabelLook(icon, sheetFont(14, QFont::Bold), rule.passed ? up : down);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout();
        words->setSpacing(1);
        QLabel* label = terminal::plainLabel(row);
        label->setObjectName(QStringLiteral("rule-label"));
        label->setText(rule.label);
        label->setWordWrap(true);
        terminal::setLabelLook(label, sheetFont(13), terminal::argb(theme.textPrimary()));
        words->addWidget(label);
        // Passed rules carry no reason, and a failed one may lack it too; the row is then just the
        // label.
        if (rule.reason) {
            QLabel* reason = terminal::plainLabel(row);
            reason->setObjectName(QStringLiteral("rule-reason"));
            reason->setText(*rule.reason);
            reason->setWordWrap(true);
            terminal::setLabelLook(reason, sheetFont(12), down);
            words->addWidget(reason);
        }
        line->addLayout(words, 1);
        rulesColumn_->addWidget(row);
    }
}

// Needs a result in the state, which refresh() has tested before calling.
void ListRepoSheet::refreshForm() {
    const terminal::TerminalTheme theme = terminal::WindowContext::themeOf(this);
    const auto& texts = i18n::t();
    const ListRepoSheetState& s = state_.state();
    const QColor text = terminal::argb(theme.textPrimary());
    const QColor muted = terminal::argb(theme.textMuted());
    // The inputs open as soon as the repository is eligible, while the submit button below also
    // waits for a valid ticker and a category.
    const bool enabled = state_.formEnabled();

    tickerLabel_->setText(texts.listing.ticker());
    terminal::setLabelLook(tickerLabel_, sheetFont(12, QFont::DemiBold), text);
    // Setting the text moves the cursor to the end, so it is done only when the state differs from
    // the field, as after a check's suggestion.
    if (ticker_->text() != s.tickerText) {
        ticker_->setText(s.tickerText);
    }
    ticker_->setEnabled(enabled);
    tickerHint_->setText(texts.listing.tickerHint());
    terminal::setLabelLook(tickerHint_, sheetFont(11), muted);
    const std::optional<QString> tickerError = state_.tickerError();
    tickerError_->setVisible(tickerError.has_value());
    tickerError_->setText(tickerError.value_or(QString()));
    terminal::setLabelLook(tickerError_, sheetFont(12), terminal::argb(theme.chart->down));

    categoryLabel_->setText(texts.listing.category());
    terminal::setLabelLook(categoryLabel_, sheetFont(12, QFont::DemiBold), text);
    for (const auto& [code, chip] : chips_) {
        const std::optional<QString> name = catalog_.categoryName(code);
        // A code the catalog has no name for still gets a chip, labelled with the text for other
        // categories.
        chip->setText(name.value_or(texts.phone.markets.otherCategory()));
        // With no category chosen the optional is empty and equals none of the codes, so no chip
        // is checked.
        chip->setChecked(s.category == code);
        chip->setEnabled(enabled);
        chip->setAccessibleDescription(s.category == code ? QStringLiteral("selected") : QString());
    }

    const api::ListingCheckWire& result = *s.result;
    ipo_->setVisible(result.ipoPrice.has_value());
    if (result.ipoPrice) {
        ipoLabel_->setText(texts.listing.ipoPrice());
        terminal::setLabelLook(ipoLabel_, sheetFont(12, QFont::DemiBold), text);
        ipoNote_->setText(texts.listing.ipoNote());
        terminal::setLabelLook(ipoNote_, sheetFont(11), muted);
        ipoPrice_->setText(ipoPriceText(*result.ipoPrice, result.tickSize));
        QFont figures(terminal::kNumberFontFamily);
        figures.setPixelSize(16);
        figures.setBold(true);
        terminal::setLabelLook(ipoPrice_, figures, text);
    }
    // The note explains a form that is visible but disabled: when the trader cannot list today,
    // eligible() is false even if the rules passed.
    dailyLimit_->setVisible(!result.canListToday);
    dailyLimit_->setText(texts.listing.dailyLimit());
    terminal::setLabelLook(dailyLimit_, sheetFont(12), terminal::argb(theme.chrome.warning));

    submit_->setLabel(s.listing ? texts.listing.listing() : texts.listing.list());
    submit_->setBusy(s.listing);
    // canList() is false while a call runs, so the button is disabled as well as busy.
    submit_->setEnabled(state_.canList());
}

// --- showListRepoSheet ---

namespace {

// The sheet in a frameless dialog of at most 560 by 720.
class ListRepoDialog final : public QDialog {
  public:
    ListRepoDialog(ListRepoSheet::Options options, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
          sheet_(new ListRepoSheet(options, this)) {
        setObjectName(QStringLiteral("list-repo-dialog"));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sheet_);
        setMaximumSize(kListDialogMaxWidth, kListDialogMaxHeight);
        const QWidget* window = parent != nullptr ? parent->window() : nullptr;
        // Leaves 48 pixels of the window free within the limits: a window 700 high gives 652, one
        // of 300 gives the minimum of 320, and one of 1000 gives 720. Without a parent window the
        // maximum is used.
        const int height = window != nullptr
                               ? std::clamp(window->height() - 48, 320, kListDialogMaxHeight)
                               : kListDialogMaxHeight;
        resize(kListDialogMaxWidth, height);
        connect(sheet_, &ListRepoSheet::closed, this, [this](std::optional<QString> symbol) {
            // Stored before done(), because done() emits finished and the handler in
            // showListRepoSheet() reads the symbol there.
            symbol_ = std::move(symbol);
            done(symbol_ ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    ListRepoSheet* sheet() const { return sheet_; }
    const std::optional<QString>& symbol() const { return symbol_; }

  private:
    ListRepoSheet* sheet_;
    std::optional<QString> symbol_;
};

}  // namespace

QCoro::Task<std::optional<QString>> showListRepoSheet(QWidget* context, ListRepoSheetArgs args) {
    // The sheet's state keeps a reference to this endpoint, so one passed in the arguments must
    // live as long as the sheet does.
    api::EndpointListings& listings =
        args.listings != nullptr ? *args.listings : auth::client().listings;
    terminal::WindowContext* window = terminal::WindowContext::find(context);
    // Shared between this coroutine and the signal handlers, so the value does not depend on the
    // widget that delivered it. It starts empty, which is also the answer when the user leaves
    // without listing.
    auto symbol = std::make_shared<std::optional<QString>>();
    // A context without a window context gets the dialog.
    if (window != nullptr && window->isCompact()) {
        auto* sheet = new ListRepoSheet({.listings = listings,
                                         .compact = true,
                                         .catalog = args.catalog,
                                         .images = args.images});
        auto* frame = new phone::PhoneSheet(sheet);
        frame->setObjectName(QStringLiteral("list-repo-phone-sheet"));
        // The symbol is saved before the frame is dismissed, so it is in place when the wait below
        // ends.
        QObject::connect(sheet, &ListRepoSheet::closed, frame,
                         [frame, symbol](std::optional<QString> listed) {
                             *symbol = std::move(listed);
                             frame->dismiss();
                         });
        co_await phone::openPhoneSheet(context, frame, {.maxHeight = 0.9});
        co_return *symbol;
    }
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new ListRepoDialog(
        {.listings = listings, .compact = false, .catalog = args.catalog, .images = args.images},
        parent);
    // Connected to finished rather than to the sheet's own signal, so leaving with Escape, which
    // rejects the dialog without closed(), also comes through here and yields an empty symbol.
    QObject::connect(dialog, &ListRepoDialog::finished,
                     [dialog, symbol] { *symbol = dialog->symbol(); });
    // A named variable moved into the call keeps a string temporary out of the co_await operand,
    // as in ListRepoState::list().
    QString barrier = QStringLiteral("list-repo-barrier");
    co_await terminal::showOverBarrier(context, dialog, std::move(barrier));
    co_return *symbol;
}

}  // namespace pm::app::listing
