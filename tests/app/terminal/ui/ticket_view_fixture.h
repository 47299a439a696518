/*
 * Hosts one ticket panel in a throwaway window and drives its fields the way a user would. A test
 * calls panel() first, since it creates the window, the view and the context that the other
 * helpers and fields rely on. The desk, the clock and drawFrame() come from the base fixture.
 */
#pragma once

// The ticket view in a window of its own over a desk on the fake exchange.

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "../trading/ticket_fixture.h"
#include "app/terminal/ui/ticket/ticket_panel.h"
#include "app/terminal/ui/window_context.h"

namespace pm::test {

class TicketViewTest : public TicketTest {
  protected:
    using TicketFit = app::terminal::trading::TicketFit;

    // Destroys the window and its child panel while the base fixture's members, which the panel
    // was built from, still exist.
    ~TicketViewTest() override { window.reset(); }

    // A second call deletes the earlier window, so references from the first call then dangle.
    app::terminal::ui::TicketPanel& panel(TicketFit fit = TicketFit::docked) {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = new app::terminal::ui::TicketPanel({.desk = *desk, .fit = fit}, window.get());
        column->addWidget(view);
        context = &app::terminal::WindowContext::install(window.get(), {.timers = &clock});
        window->resize(fit == TicketFit::docked ? 300 : 390, 1400);
        window->show();
        drawFrame();
        return *view;
    }

    app::terminal::trading::TicketModel& model() { return view->model(); }

    template <class T = QWidget>
    T* find(const QString& key) {
        // A miss fails the test without stopping it, and the caller gets null.
        T* found = window->findChild<T*>(key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found;
    }

    // Replaces the field's text as a user would.
    static void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) {
            // Typing an empty string would send no keys, so Backspace deletes the selection
            // instead.
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    // Replaces the field's text in one edit, as a paste does.
    static void pasteInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        field->insert(text);
    }

    // Sends the focus-out event straight to the field, so its handler runs without another widget
    // taking focus.
    static void leave(QWidget* field) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt parenting; null until panel() runs.
    app::terminal::ui::TicketPanel* view = nullptr;
    app::terminal::WindowContext* context = nullptr;
};

}  // namespace pm::test
