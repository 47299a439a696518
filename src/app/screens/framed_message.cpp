#include "app/screens/framed_message.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/screens/leaderboard/leader_board.h"
#include "app/terminal/ui/plain_label.h"

namespace pm::app::screens {

FramedMessage framedMessage(QWidget* parent, const QString& name, int padding) {
    FramedMessage message;
    message.frame = new BoardFrameBox(parent);
    message.frame->setObjectName(name + QStringLiteral("-frame"));
    auto* row = new QHBoxLayout(message.frame);
    row->setContentsMargins(padding, padding, padding, padding);
    message.text = terminal::plainLabel(message.frame);
    message.text->setObjectName(name);
    message.text->setWordWrap(true);
    message.retry = new QPushButton(message.frame);
    message.retry->setObjectName(name + QStringLiteral("-retry"));
    message.retry->setFlat(true);
    row->addWidget(message.text, 1);
    row->addWidget(message.retry);
    return message;
}

}  // namespace pm::app::screens
