#pragma once

// What the screen tour finds beside the layout probe's findings, as the screen shows them: a strip
// of underlined tabs that touches its edge, a push button whose label stands away from its icon.

#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "app/phone/underline_tabs.h"
#include "support/layout_probe.h"
#include "support/widget_probes.h"

namespace pm::app::shell::layout_tour {

// Underlined strips at rest that scroll only to show a padding: every label shows whole, yet the
// last tab passes the strip's end, so its label touches the edge. Such a strip fits: it keeps its
// padding at both ends; a strip with more tabs than room scrolls them past its end.
inline std::vector<std::string> stripsTouchingTheirEdge(const QWidget& window) {
    std::vector<std::string> found;
    for (const auto* strip : window.findChildren<phone::UnderlineTabs*>()) {
        if (!strip->isVisible() || strip->count() == 0 || strip->scrollOffset() != 0 ||
            strip->maxScroll() == 0) {
            continue;
        }
        const QRect shown = strip->rect();
        const int padding = strip->paddingX();
        bool labelsWhole = true;
        for (int i = 0; i < strip->count(); ++i) {
            labelsWhole =
                labelsWhole && shown.contains(strip->tabRect(i).adjusted(padding, 0, -padding, 0));
        }
        if (labelsWhole) {
            const int last = strip->count() - 1;
            found.push_back("touching: " + test::LayoutProbe::pathOf(*strip).toStdString() + " \"" +
                            strip->option(last).label.toStdString() + "\" at the strip's end");
        }
    }
    return found;
}

// Push buttons whose icon stands apart from their label, or touches it, in either direction, as
// the screen shows them: a right-to-left painter can set the label at the far edge of a button
// wider than both, or against its icon. Only buttons that show whole and that nothing of the
// window lies over are read.
inline std::vector<std::string> iconsApartFromTheirLabels(QWidget& window) {
    std::vector<std::string> found;
    const QImage screen = test::onScreen(window);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->icon().isNull() || button->text().isEmpty() ||
            button->visibleRegion() != QRegion(button->rect())) {
            continue;
        }
        // Nothing over any part of it (read every 4 px): a notice over its bottom rows reads as
        // ink in every column, as if the label touched its icon.
        bool covered = false;
        for (int y = 0; y < button->height() && !covered; y += 4) {
            for (int x = 0; x < button->width() && !covered; x += 4) {
                QWidget* top = window.childAt(button->mapTo(&window, QPoint(x, y)));
                covered = top != button && (top == nullptr || !button->isAncestorOf(top));
            }
        }
        if (covered) {
            continue;
        }
        if (const auto ink = test::inkSpanIn(screen, *button);
            ink && ink->widestGap > test::kIconLabelGap) {
            found.push_back("apart: " + test::LayoutProbe::pathOf(*button).toStdString() + " \"" +
                            button->text().toStdString() + "\" stands " +
                            std::to_string(ink->widestGap) + " px from its icon");
        }
        if (const auto gap = test::iconLabelGapIn(screen, *button);
            gap && *gap < test::kIconLabelTouching) {
            found.push_back("touching: " + test::LayoutProbe::pathOf(*button).toStdString() +
                            " \"" + button->text().toStdString() + "\" stands " +
                            std::to_string(*gap) + " px from its icon");
        }
    }
    return found;
}

}  // namespace pm::app::shell::layout_tour
