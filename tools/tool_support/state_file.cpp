#include "tool_support/state_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace pm::tools {

namespace {

QString timeText(std::int64_t timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// "<path>.corrupt-<time>", and "-2", "-3" ... after it when that name is taken.
QString setAsideName(const QString& path, std::int64_t timeMs) {
    const QString base = path + QStringLiteral(".corrupt-") + timeText(timeMs);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) {
        name = base + u'-' + QString::number(n);
    }
    return name;
}

}  // namespace

StateFile::StateFile(QString path, Format format) : path_(std::move(path)), format_(format) {}

void StateFile::add(const QString& name, StateSection& section) {
    sections_.push_back(Entry{.name = name, .section = &section});
}

StateFile::LoadResult StateFile::load(std::int64_t timeMs) {
    const QFileInfo info(path_);
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    LoadResult result;
    QFile file(path_);
    try {
        if (info.isDir()) {
            throw std::runtime_error("a folder, not a file");
        }
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot be opened: " + file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const core::Json json = core::Json::parse(bytes.begin(), bytes.end());
        if (!json.is_object() || json.value("format", "") != format_.name) {
            throw std::runtime_error(std::string("not a state file of ") + format_.owner);
        }
        if (core::asInt(json.at("version"), "version") != format_.version) {
            throw std::runtime_error("a state file of another version");
        }
        core::Json unclaimed = json.at("sections");
        if (!unclaimed.is_object()) {
            throw std::runtime_error("its sections are not an object");
        }
        for (const Entry& entry : sections_) {
            const std::string key = entry.name.toStdString();
            if (!unclaimed.contains(key)) {
                continue;
            }
            try {
                entry.section->restore(unclaimed.at(key));
            } catch (const std::exception& error) {
                throw std::runtime_error("section \"" + key + "\": " + error.what());
            }
            unclaimed.erase(key);
        }
        unclaimed_ = std::move(unclaimed);
        result.outcome = Loaded::restored;
        return result;
    } catch (const std::exception& error) {
        file.close();
        result.outcome = Loaded::setAside;
        result.reason = QString::fromStdString(error.what());
        result.setAsideAs = setAsideName(path_, timeMs);
        if (!QFile::rename(path_, result.setAsideAs)) {
            // Never write over a file that could not be moved away: it may still be rescued.
            throw std::runtime_error("cannot set aside the state file " + path_.toStdString());
        }
        unclaimed_ = core::Json::object();
        return result;
    }
}

bool StateFile::save(std::int64_t timeMs, QString* error) const {
    core::Json sections = core::Json::object();
    for (const Entry& entry : sections_) {
        sections[entry.name.toStdString()] = entry.section->save();
    }
    for (const auto& [key, value] : unclaimed_.items()) {
        if (!sections.contains(key)) {
            sections[key] = value;
        }
    }
    const core::Json json = {{"format", format_.name},
                             {"version", format_.version},
                             {"savedAtMs", timeMs},
                             {"sections", std::move(sections)}};
    const std::string text = json.dump(1);
    QSaveFile file(path_);
    // The owner's only, from the moment it exists: it holds keys and secrets.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

}  // namespace pm::tools
