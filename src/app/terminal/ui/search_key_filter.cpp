#include "app/terminal/ui/search_key_filter.h"

#include <QApplication>
#include <QKeyEvent>

#include <utility>

#include "core/failures.h"

namespace pm::app::terminal {

bool isSearchKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    return key.key() == Qt::Key_K && !key.isAutoRepeat() &&
           (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
}

SearchKeyFilter::SearchKeyFilter(QWidget& view, std::function<void()> onSearch)
    : QObject(&view), view_(&view), onSearch_(std::move(onSearch)) {}

SearchKeyFilter::~SearchKeyFilter() {
    if (installed_) {
        qApp->removeEventFilter(this);
    }
}

void SearchKeyFilter::install() {
    if (!installed_) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
}

bool SearchKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
        return false;
    }
    auto* receiver = qobject_cast<QWidget*>(watched);
    QWidget* view = view_.data();
    if (receiver == nullptr || view == nullptr || !view->isVisible() ||
        !isSearchKey(static_cast<const QKeyEvent&>(*event))) {
        return false;
    }
    if (receiver != view && !view->isAncestorOf(receiver) && receiver != view->window()) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        event->accept();  // a key press follows, to us
        return true;
    }
    try {
        onSearch_();
    } catch (...) {
        core::logFailure(QStringLiteral("search key: the symbol search failed: "),
                         std::current_exception());
    }
    return true;
}

}  // namespace pm::app::terminal
