#include "platform/browser_hand_off.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

#include <unistd.h>

#include "core/log.h"
#include "core/random.h"
#include "platform/app_directories.h"

namespace pm::platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

void note(const QString& text) {
    core::logNote(core::platformLog(), QStringLiteral("browser hand-off: ") + text);
}

// The address as a script's text: JSON, with what could end the script escaped.
QString scriptText(const QString& text) {
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    return json.replace(u'<', QStringLiteral("\\u003c")).replace(u'>', QStringLiteral("\\u003e"));
}

QByteArray pageOf(const QUrl& address) {
    const QString encoded = address.toString(QUrl::FullyEncoded);
    const QString attribute = encoded.toHtmlEscaped();
    // No referrer: the page's own address names nothing worth keeping, but say so anyway.
    return QStringLiteral(
               "<!doctype html>\n<html><head><meta charset=\"utf-8\">"
               "<meta name=\"referrer\" content=\"no-referrer\"><title>PloverMint</title>\n"
               "<script>location.replace(%1);</script>\n"
               "<noscript><meta http-equiv=\"refresh\" content=\"0; url=%2\"></noscript>\n"
               "</head><body><p>Opening <a id=\"address\" href=\"%2\">the page PloverMint asked "
               "for</a>&hellip;</p></body></html>\n")
        .arg(scriptText(encoded), attribute)
        .toUtf8();
}

// A folder of this user's own, no link: pages in it are this user's to remove.
bool ownFolder(const QString& folder) {
    const QFileInfo info(folder);
    return !info.isSymLink() && info.isDir() && info.ownerId() == ::geteuid();
}

// Removes the pages in `folder` older than the lifetime, and those `alsoRemoved` names.
void removePagesIn(const QString& folder,
                   const std::function<bool(const QString& name)>& alsoRemoved = {}) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(BrowserHandOff::kLifetime).count());
    const QFileInfoList pages = QDir(folder).entryInfoList({QStringLiteral("*.html")}, QDir::Files);
    for (const QFileInfo& page : pages) {
        if (page.lastModified().toUTC() < before || (alsoRemoved && alsoRemoved(page.fileName()))) {
            QFile::remove(page.filePath());
        }
    }
}

// The first part of this program's page names.
QString ownPrefix() {
    return instanceName() + u'.';
}

}  // namespace

void BrowserHandOff::removeLeftovers(std::optional<QString> folder) {
    if (!folder) {
        const std::optional<QString> runtime = privateRuntimeFolder();
        if (!runtime) {
            return;
        }
        folder = QDir(*runtime).filePath(QLatin1String(kFolderName));
    }
    if (!ownFolder(*folder)) {
        return;
    }
    const QString prefix = ownPrefix();
    removePagesIn(*folder, [&prefix](const QString& name) { return name.startsWith(prefix); });
}

BrowserHandOff::BrowserHandOff(std::optional<QString> folder) : folder_(std::move(folder)) {}

BrowserHandOff::~BrowserHandOff() {
    removePages();
}

void BrowserHandOff::removePages() {
    for (const QString& page : pages_) {
        QFile::remove(page);
    }
    pages_.clear();
}

std::optional<QString> BrowserHandOff::privateFolder() {
    if (!folder_) {
        QString refused;
        const std::optional<QString> runtime = privateRuntimeFolder({}, &refused);
        if (!runtime) {
            note(QStringLiteral("no folder that only this user can enter (%1 refused)")
                     .arg(refused));
            return std::nullopt;
        }
        folder_ = QDir(*runtime).filePath(QLatin1String(kFolderName));
    }
    const QString folder = *folder_;
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        note(QStringLiteral("cannot make ") + folder);
        return std::nullopt;
    }
    // A folder of another user, or a link to one, could be read there: none of them is used.
    if (!ownFolder(folder)) {
        note(folder + QStringLiteral(" is not this user's own folder"));
        return std::nullopt;
    }
    if ((QFileInfo(folder).permissions() & kOthers) != QFileDevice::Permissions{} &&
        !QFile::setPermissions(folder, kOwnerOnly)) {
        note(folder + QStringLiteral(" is not this user's only, and cannot be made so"));
        return std::nullopt;
    }
    return folder;
}

std::optional<QUrl> BrowserHandOff::pageFor(const QUrl& address) {
    const std::optional<QString> folder = privateFolder();
    if (!folder) {
        return std::nullopt;
    }
    removePagesIn(*folder);
    const QString name = ownPrefix() +
                         QString::fromLatin1(core::RandomSource::secure().nextBytes(12).toBase64(
                             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                         QStringLiteral(".html");
    const QString path = QDir(*folder).filePath(name);
    QFile file(path);
    // Made new, readable and writable by this user only from the start.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        note(QStringLiteral("cannot write a page in ") + *folder + QStringLiteral(": ") +
             file.errorString());
        return std::nullopt;
    }
    const QByteArray page = pageOf(address);
    if (file.write(page) != page.size() || !file.flush()) {
        note(QStringLiteral("cannot write a page in ") + *folder + QStringLiteral(": ") +
             file.errorString());
        file.remove();
        return std::nullopt;
    }
    file.close();
    pages_.append(path);
    // The program's services, which hold this, live on past the application's end.
    if (!removedAtQuit_ && QCoreApplication::instance() != nullptr) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context_,
                         [this] { removePages(); });
        removedAtQuit_ = true;
    }
    QTimer::singleShot(kLifetime, &context_, [this, path] {
        QFile::remove(path);
        pages_.removeAll(path);
    });
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> handedOffAddress(const QString& pagePath) {
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    static const QRegularExpression link(QStringLiteral("<a id=\"address\" href=\"([^\"]*)\""));
    const QRegularExpressionMatch match = link.match(QString::fromUtf8(file.read(64 * 1024)));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString address = match.captured(1);
    address.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return QUrl(address, QUrl::StrictMode);
}

}  // namespace pm::platform
