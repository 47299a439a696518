#include "app/screens/framed_message.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/screens/leaderboard/leader_board.h"
#include "app/terminal/ui/plain_label.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::screens {

namespace framed_message {

class Frame final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBoardFrame(painter, rect(), terminal::WindowContext::themeOf(this));
    }
};

}  // namespace framed_message

FramedMessage framedMessage(QWidget* parent, const QString& name, int padding) {
    FramedMessage message;
    message.frame = new framed_message::Frame(parent);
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
