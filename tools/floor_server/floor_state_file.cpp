#include "floor_server/floor_state_file.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace pm::floor {

namespace {

constexpr const char* kFormat = "plovermint-floor-state";

QString timeText(std::int64_t timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// "<path>.corrupt-<time>", and "-2", "-3" ... after it when that name is taken.
QString setAsideName(const QString& path, std::int64_t timeMs) {
    const QString base = path + QStringLiteral(".corrupt-") + timeText(timeMs);
    QString name = base;
    for (int n = 2; QFile::exists(name); ++n) {
        name = base + u'-' + QString::number(n);
    }
    return name;
}

}  // namespace

StateFile::StateFile(QString path) : path_(std::move(path)) {}

void StateFile::add(const QString& name, StateSection& section) {
    sections_.push_back(Entry{.name = name, .section = &section});
}

StateFile::LoadResult StateFile::load(std::int64_t timeMs) {
    QFile file(path_);
    if (!file.exists()) {
        return {};
    }
    LoadResult result;
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const core::Json json = core::Json::parse(bytes.begin(), bytes.end());
        if (!json.is_object() || json.value("format", "") != kFormat) {
            throw std::runtime_error("not a state file of the floor");
        }
        if (core::asInt(json.at("version"), "version") != kVersion) {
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
    const core::Json json = {{"format", kFormat},
                             {"version", kVersion},
                             {"savedAtMs", timeMs},
                             {"sections", std::move(sections)}};
    const std::string text = json.dump(1);
    QSaveFile file(path_);
    // The file holds the server's VAPID key and the devices' push secrets: its owner's only.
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

}  // namespace pm::floor
