#include "app/screens/entry_screens.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::screens {

namespace {

QLabel* titleLabel(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

}  // namespace

SettingsScreen::SettingsScreen(bool page, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings-screen"));
    auto* column = new QVBoxLayout(this);
    if (page) {
        column->addWidget(titleLabel(i18n::t().settings.title(), 22, this));
    }
    column->addStretch();
}

}  // namespace pm::app::screens
