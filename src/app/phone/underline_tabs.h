#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace pm::app::phone {

// The phone's strip of underlined tabs, painted, over option indices. Scrollable: the tabs keep
// their natural width in a row that drags sideways (4 at both ends) and the selected one is
// centred into view (at once after the first frame, over 200 ms after each change). Not
// scrollable: the tabs share the width and their content shrinks to fit.
class UnderlineTabs : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMinHeight = 44;
    static constexpr int kPaddingX = 12;
    static constexpr int kUnderline = 2;
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 6;
    static constexpr int kLabelSize = 13;
    static constexpr int kBadgeGap = 6;
    static constexpr int kBadgeRadius = 9;
    static constexpr int kBadgeMinWidth = 18;
    static constexpr int kBadgePaddingX = 6;
    static constexpr int kBadgeTextSize = 11;
    static constexpr int kEndPadding = 4;
    // A scrolling strip whose tabs would pass its end by less than their padding narrows the
    // padding, down to this, so that every tab shows whole with the end padding kept.
    static constexpr int kMinPaddingX = 6;
    static constexpr int kRevealMs = 200;

    struct Option {
        QString label;
        std::optional<char16_t> icon;  // a Lucide code point
        QString key;                   // the tab's view key ("portfolio-view-orders")
        friend bool operator==(const Option&, const Option&) = default;
    };
    struct Options {
        bool scrollable = false;
        std::function<void(int index)> onSelect;
    };

    explicit UnderlineTabs(Options options, QWidget* parent = nullptr);
    ~UnderlineTabs() override;

    void setOptions(std::vector<Option> options);
    // A change of the selected index reveals it (animated once the strip has been shown).
    void setSelected(int index);
    // Counts by index; a count of 0 shows no badge.
    void setCounts(QHash<int, int> counts);

    int count() const { return static_cast<int>(options_.size()); }
    int selected() const { return selected_; }
    const Option& option(int index) const { return options_.at(index); }
    // The badge's number, when one is shown.
    std::optional<int> badge(int index) const;
    // The tab's rectangle in the widget, the scroll offset applied.
    QRect tabRect(int index) const;
    // Each tab's padding at either side of its content at the strip's width now.
    int paddingX() const;
    int scrollOffset() const { return offset_; }
    int maxScroll() const;
    bool revealing() const;
    // What a tap on the tab does.
    void tap(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct Metrics {
        double icon = 0;
        double label = 0;
        double badge = 0;
        double content() const;
    };
    Metrics metricsOf(int index) const;
    // The tabs' rectangles as shown (mirrored right to left), and from the start of the row.
    std::vector<QRect> layoutTabs() const;
    std::vector<QRect> layoutFromStart() const;
    void reveal(bool animated);
    void setOffset(int offset);
    std::optional<int> tabAt(QPoint at) const;
    QFont labelFont(bool selected) const;
    static QFont badgeFont();
    void paintTab(QPainter& painter, int index, const QRect& rect) const;

    Options behaviour_;
    std::vector<Option> options_;
    QHash<int, int> counts_;
    int selected_ = 0;
    int offset_ = 0;
    bool shownOnce_ = false;
    std::optional<QPoint> pressAt_;
    int pressOffset_ = 0;
    bool dragging_ = false;
    QVariantAnimation* revealAnimation_ = nullptr;
};

// UnderlineTabs over values of T: the option list in display order and the typed callback.
template <typename T>
class TypedUnderlineTabs {
  public:
    struct Entry {
        T value;
        QString label;
        std::optional<char16_t> icon;
        QString key;
    };

    TypedUnderlineTabs(std::vector<Entry> entries, bool scrollable, std::function<void(T)> onSelect,
                       QWidget* parent)
        : entries_(std::move(entries)),
          strip_(new UnderlineTabs(
              {.scrollable = scrollable,
               .onSelect = [this, onSelect = std::move(onSelect)](
                               int index) { onSelect(entries_.at(index).value); }},
              parent)) {
        relabel(entries_);
    }

    TypedUnderlineTabs(const TypedUnderlineTabs&) = delete;
    TypedUnderlineTabs& operator=(const TypedUnderlineTabs&) = delete;

    UnderlineTabs* widget() const { return strip_; }
    void relabel(const std::vector<Entry>& entries) {
        entries_ = entries;
        std::vector<UnderlineTabs::Option> options;
        for (const Entry& entry : entries_) {
            options.push_back({.label = entry.label, .icon = entry.icon, .key = entry.key});
        }
        strip_->setOptions(std::move(options));
    }
    void select(const T& value) { strip_->setSelected(indexOf(value)); }
    void setCounts(const std::vector<std::pair<T, int>>& counts) {
        QHash<int, int> byIndex;
        for (const auto& [value, count] : counts) {
            byIndex.insert(indexOf(value), count);
        }
        strip_->setCounts(std::move(byIndex));
    }
    int indexOf(const T& value) const {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].value == value) {
                return static_cast<int>(i);
            }
        }
        return 0;
    }

  private:
    std::vector<Entry> entries_;
    UnderlineTabs* strip_;
};

}  // namespace pm::app::phone
