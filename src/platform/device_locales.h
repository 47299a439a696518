#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace pm::platform {

// One preferred device locale as the platform gives it: codes as written, no likely subtags
// filled in (a plain "zh" has no script).
struct DeviceLocale {
    QString language;
    std::optional<QString> script;
    std::optional<QString> country;

    bool operator==(const DeviceLocale&) const = default;

    // "zh-Hant-TW", "pt_BR", "en": language first, a four-letter part is the script, a two-letter
    // or three-digit part the country; other parts (variants) are dropped.
    static DeviceLocale parse(const QString& tag);
};

// The device's preferred locales, in the platform's order of preference.
class DeviceLocales : public QObject {
    Q_OBJECT
  public:
    virtual QList<DeviceLocale> preferred() const = 0;

  signals:
    void changed();
};

// QLocale::system().uiLanguages(); changed() on the application's LocaleChange event.
class SystemDeviceLocales final : public DeviceLocales {
    Q_OBJECT
  public:
    SystemDeviceLocales();
    QList<DeviceLocale> preferred() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class FakeDeviceLocales final : public DeviceLocales {
    Q_OBJECT
  public:
    QList<DeviceLocale> preferred() const override { return locales; }
    void set(QList<DeviceLocale> value) {
        locales = std::move(value);
        emit changed();
    }
    QList<DeviceLocale> locales{DeviceLocale{.language = QStringLiteral("en")}};
};

}  // namespace pm::platform
