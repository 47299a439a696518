#include "app/strategy/assistant/ui/model_picker.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>

#include "app/i18n/fmt.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/strategy/assistant/model_picker_rows.h"
#include "app/strategy/assistant/open_router.h"
#include "app/strategy/assistant/ui/assistant_glyphs.h"
#include "app/terminal/ui/modal_views.h"
#include "app/terminal/ui/progress_spinner.h"
#include "app/terminal/ui/window_context.h"
#include "core/detach.h"

namespace pm::app::strategy::ui {

namespace {

constexpr int kModelSearchIconSize = 16;
constexpr int kModelsPendingSize = 24;

// One model: the name, and the id with the prices in smaller type; a click picks it.
class ModelPickerRowView final : public QWidget {
  public:
    ModelPickerRowView(const ModelPickerRow& row, QColor highlight, std::function<void()> pick,
                       QWidget* parent)
        : QWidget(parent), pick_(std::move(pick)) {
        setObjectName(row.key);
        setProperty("marked", row.marked);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        auto* name = new QLabel(row.name, this);
        name->setTextFormat(Qt::PlainText);
        auto* detail = new QLabel(row.detail, this);
        detail->setObjectName(QStringLiteral("openrouter-model-detail"));
        detail->setTextFormat(Qt::PlainText);
        QFont small = detail->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        detail->setFont(small);
        column->addWidget(name);
        column->addWidget(detail);
        if (row.marked) {
            setAutoFillBackground(true);
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, highlight);
            setPalette(palette);
        }
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            pick_();
        }
    }

  private:
    std::function<void()> pick_;
};

}  // namespace

ModelPicker::ModelPicker(OpenRouter& router, QWidget* parent)
    : QDialog(parent), router_(router), markedId_(router.model()) {
    const auto& texts = i18n::t().strategyChat.model;
    setObjectName(QStringLiteral("openrouter-models"));
    setWindowTitle(texts.pick());
    auto* column = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    content->setFixedSize(440, 420);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);

    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("openrouter-models-search"));
    search_->setPlaceholderText(texts.search());
    search_->addAction(
        assistantGlyphIcon(
            assistant_glyph::search,
            terminal::argb(terminal::WindowContext::themeOf(parent).chrome.textSecondary),
            kModelSearchIconSize, *this),
        QLineEdit::LeadingPosition);
    search_->hide();
    inner->addWidget(search_);

    pending_ = new terminal::ui::ProgressSpinner(kModelsPendingSize, content);
    pending_->setObjectName(QStringLiteral("openrouter-models-pending"));
    inner->addWidget(pending_, 1, Qt::AlignCenter);

    message_ = new QLabel(content);
    message_->setObjectName(QStringLiteral("openrouter-models-message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->hide();
    inner->addWidget(message_, 1);

    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll->setWidget(list_);
    scroll->hide();
    inner->addWidget(scroll, 1);
    column->addWidget(content);

    auto* cancel = new QPushButton(i18n::t().common.cancel(), this);
    cancel->setObjectName(QStringLiteral("openrouter-models-cancel"));
    cancel->setAutoDefault(false);
    column->addWidget(cancel, 0, Qt::AlignTrailing);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] {
        markedId_ = router_.model();
        rebuildRows();
    });

    if (router_.models()) {
        showModels(*router_.models());
    } else {
        core::detach(fetch(), QStringLiteral("OpenRouter models: "));
    }
}

QCoro::Task<void> ModelPicker::fetch() {
    const QPointer<ModelPicker> self(this);
    std::optional<std::vector<OpenRouterModel>> loaded;
    try {
        QCoro::Task<std::vector<OpenRouterModel>> loading = router_.loadModels();
        loaded = co_await std::move(loading);
    } catch (const std::exception&) {
        // Any failure reads the same to the trader.
    }
    if (!self) {
        co_return;
    }
    if (loaded) {
        showModels(std::move(*loaded));
    } else {
        showMessage(i18n::t().strategyChat.model.loadFailed());
    }
}

void ModelPicker::showMessage(const QString& text) {
    pending_->hide();
    message_->setText(text);
    message_->show();
}

void ModelPicker::showModels(std::vector<OpenRouterModel> models) {
    models_ = std::move(models);
    pending_->hide();
    search_->show();
    search_->setFocus();
    rebuildRows();
}

void ModelPicker::rebuildRows() {
    if (!models_) {
        return;
    }
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    const auto rows = modelPickerRows(*models_, search_->text(), markedId_, i18n::Fmt::current());
    const QColor highlight =
        terminal::argb(terminal::WindowContext::themeOf(this).chrome.highlight);
    int at = 0;
    for (const ModelPickerRow& row : rows) {
        auto* view = new ModelPickerRowView(
            row, highlight,
            [this, id = row.id] {
                chosen_ = id;
                accept();
            },
            list_);
        rows_->insertWidget(at++, view);
    }
    auto* scroll =
        list_->parentWidget() != nullptr ? list_->parentWidget()->parentWidget() : nullptr;
    if (scroll != nullptr) {
        scroll->setVisible(!rows.empty());
    }
    message_->setVisible(rows.empty());
    if (rows.empty()) {
        message_->setText(i18n::t().strategyChat.model.none());
    }
}

QCoro::Task<void> pickOpenRouterModel(QWidget* context, OpenRouter& router) {
    auto* picker = new ModelPicker(router, context != nullptr ? context->window() : nullptr);
    // Closed without a row (Cancel, a press outside, its window gone): no choice.
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(picker, &QDialog::finished, [picker, chosen] { *chosen = picker->chosen(); });
    co_await terminal::showClosingOnAPressOutside(context, picker);
    if (*chosen) {
        router.setModel(**chosen);
    }
}

}  // namespace pm::app::strategy::ui
