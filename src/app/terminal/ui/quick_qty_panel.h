#pragma once

#include <QFrame>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::terminal::ui {

// The small floating strip over the chart that sets the shared quick quantity: the field with
// its chevrons, one fewer and one more, six presets, clear and reset. It reads the shared value
// once when it opens; every change goes through the desk's feed. Escape and Enter ask to close.
class QuickQtyPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kWidth = 200;

    QuickQtyPanel(SymbolDesk& desk, std::function<void()> onClose, QWidget* parent = nullptr);
    ~QuickQtyPanel() override;

    QLineEdit* field() const { return field_; }
    // Where the strip's top-left goes for a chip at `chip` in an area `areaWidth` wide.
    static QPoint placeFor(const QRect& chip, int areaWidth);
    // The typed text as a quantity: none for empty text or 0; beyond the range it saturates.
    static std::optional<std::int64_t> typedQty(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void set(std::int64_t qty);
    void nudge(std::int64_t delta);
    void close();
    void refreshTexts();
    QPushButton* button(QWidget* parent, const QString& key);

    SymbolDesk& desk_;
    std::function<void()> onClose_;
    QLabel* caption_;
    QLineEdit* field_;
    QToolButton* chevronUp_;
    QToolButton* chevronDown_;
    QPushButton* minus_;
    QPushButton* plus_;
    std::array<QPushButton*, 6> presets_{};
    QPushButton* clear_;
    QPushButton* reset_;
};

}  // namespace pm::app::terminal::ui
