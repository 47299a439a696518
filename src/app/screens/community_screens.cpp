#include "app/screens/community_screens.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

namespace pm::app::screens {

TitledScreen::TitledScreen(const QString& objectName, const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName(objectName + QStringLiteral("-title"));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    column->addWidget(label);
    column->addStretch();
}

RivalsScreen::RivalsScreen(QWidget* parent)
    : TitledScreen(QStringLiteral("rivals-screen"), i18n::t().rivalsPage.title(), parent) {}

JournalScreen::JournalScreen(JournalSource source, QWidget* parent)
    : TitledScreen(QStringLiteral("journal-screen"), i18n::t().journal.title(), parent) {
    (void)source;
}

}  // namespace pm::app::screens
