#include "tool_support/state_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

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

// Why a write, flush or sync of `file` failed: the system's text for it ("No space left on
// device"), which the file keeps when the failing call set its error, else errno's.
QString failureOf(const QSaveFile& file, int error) {
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
}

// Writes all of `text`. A disk that fills takes part of a write without an error; the rest is
// written again, so that the call that fails says why.
bool writeAll(QSaveFile& file, std::string_view text) {
    while (!text.empty()) {
        const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The texts of a section that an error must not repeat: its string values (keys, tokens, names),
// and the keys that are data rather than field names (ids, tokens as keys of a map).
constexpr std::size_t kShortestQuotable = 8;
constexpr std::size_t kShortestDataKey = 24;

void collectTexts(const core::Json& json, std::vector<std::string>& texts) {
    if (json.is_string()) {
        if (json.get_ref<const std::string&>().size() >= kShortestQuotable) {
            texts.push_back(json.get<std::string>());
        }
        return;
    }
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            if (key.size() >= kShortestDataKey) {
                texts.push_back(key);
            }
            collectTexts(value, texts);
        }
    } else if (json.is_array()) {
        for (const core::Json& value : json) {
            collectTexts(value, texts);
        }
    }
}

// A section's error as a log may show it: every text of the section it repeats is left out.
std::string withoutSectionText(std::string reason, const core::Json& section) {
    std::vector<std::string> texts;
    collectTexts(section, texts);
    // The longest first, so that a text inside another goes with it.
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& text : texts) {
        for (std::size_t at = reason.find(text); at != std::string::npos;
             at = reason.find(text, at)) {
            reason.replace(at, text.size(), "…");
        }
    }
    return reason;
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
        // The project's reader, with its nesting limit: far deeper than any section is written,
        // and shallow enough that no walk of the tree runs out of stack.
        const core::Json json = core::parseJson(bytes);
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
                throw std::runtime_error("section \"" + key + "\": " +
                                         withoutSectionText(error.what(), unclaimed.at(key)));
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
    // Unbuffered: every byte is on its way to the disk when write() returns, so that none fails
    // unseen in the flush inside commit(), which would put a short file in place of the old one.
    QSaveFile file(path_);
    const auto fail = [&](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        file.cancelWriting();  // the old file stays
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return fail(failureOf(file, errno));
    }
    // The owner's only, from the moment it exists: it holds keys and secrets.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return fail(failureOf(file, errno));
    }
    if (!writeAll(file, text) || !file.flush()) {
        return fail(failureOf(file, errno));
    }
    // A file system that takes bytes now and fails to store them later says so here. A file
    // that cannot be synced at all (EINVAL) is written as well as it can be.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

}  // namespace pm::tools
