#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace pm::app::screens {

// A message in a frame like the boards' (chrome background, border, large corners) with a flat
// button beside it for Retry. Named `name` (the text), `name`-frame and `name`-retry.
struct FramedMessage {
    QWidget* frame = nullptr;
    QLabel* text = nullptr;
    QPushButton* retry = nullptr;
};

FramedMessage framedMessage(QWidget* parent, const QString& name, int padding);

}  // namespace pm::app::screens
