#pragma once

// What the layout probe's own tests share: a window with children placed by hand, and the kinds
// and descriptions of what the probe found.

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "support/layout_probe.h"
#include "support/run_task.h"

namespace pm::test::probe_fixture {

// A window with children placed by hand.
class Window : public QWidget {
  public:
    Window() {
        resize(400, 200);
        setObjectName(QStringLiteral("window"));
    }
    QLabel* label(const QString& name, const QString& text, QRect at) {
        auto* made = new QLabel(text, this);
        made->setObjectName(name);
        made->setGeometry(at);
        return made;
    }
    std::vector<LayoutProbe::Finding> probe(LayoutProbe::Options options = {}) {
        show();
        drainEvents();
        return LayoutProbe(std::move(options)).in(*this);
    }
};

inline std::vector<LayoutProbe::Kind> kindsOf(const std::vector<LayoutProbe::Finding>& found) {
    std::vector<LayoutProbe::Kind> kinds;
    for (const auto& finding : found) {
        kinds.push_back(finding.kind);
    }
    return kinds;
}

inline std::string all(const std::vector<LayoutProbe::Finding>& found) {
    std::string text;
    for (const auto& finding : found) {
        text += "\n  " + finding.describe();
    }
    return text;
}

}  // namespace pm::test::probe_fixture
