// The model server's state file: the account, its keys and what they spent survive a restart;
// a change is saved within a second; a save on a full disk leaves the file it would replace; a
// file that does not read is set aside, said on stderr, and the server starts empty.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

#include "model_fixture.h"
#include "support/file_size_limit.h"

namespace pm::test {
namespace {

// What the code under it writes to stderr (the process's file descriptor 2).
class CapturedStderr {
  public:
    CapturedStderr() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~CapturedStderr() { release(); }
    QString text() {
        release();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

  private:
    void release() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

class ModelsStateFile : public ModelServerTest {
  protected:
    ModelsStateFile() : path(dir.filePath("models-state.json")) {}
    void SetUp() override {}

    models::ModelOptions withState() const {
        models::ModelOptions options = modelOptions();
        options.stateFile = path;
        return options;
    }
    // A key made on the keys page, as a script of the run makes one.
    QString makeKey() {
        QNetworkRequest request(at("settings/keys"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setRawHeader("Plovermint-Secret", kRunSecret);
        QNetworkReply* made = http.post(request, "label=Laptop");
        processEventsUntil([&] { return made->isFinished(); });
        const QString page = QString::fromUtf8(made->readAll());
        made->deleteLater();
        const qsizetype at = page.indexOf("sk-or-local-");
        return page.mid(at, page.indexOf('<', at) - at);
    }
    QByteArray read(const QString& file) const {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
    void write(const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList setAside() const {
        return QDir(dir.path())
            .entryList({"models-state.json.corrupt-*"},
                       QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(ModelsStateFile, TheAccountItsKeysAndTheirSpendSurviveARestartInAnOwnerOnlyFile) {
    start(withState());
    const QString key = makeKey();
    ASSERT_TRUE(key.startsWith("sk-or-local-")) << key.toStdString();
    const QJsonObject hello{
        {"model", "anthropic/claude-sonnet-4.5"},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello"}}}},
        {"stream", true}};
    ASSERT_EQ(post("api/v1/chat/completions", hello, key).status, 200);
    ASSERT_EQ(send("POST", "control/credits?add=2.5", {}, std::nullopt).status, 200);
    const QJsonObject spent = get("api/v1/key", key).json().value("data").toObject();
    ASSERT_GT(spent.value("usage").toDouble(), 0.0);

    // Saved on the server's clock, before any stop.
    EXPECT_FALSE(QFile::exists(path));
    advance(30 * 1000);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(read(path).contains(key.toUtf8()));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions{}) << "keys in it";
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);

    server.reset();  // a stop saves
    start(withState());
    EXPECT_EQ(get("api/v1/key", key).json().value("data").toObject(), spent);
    EXPECT_EQ(get("api/v1/key", key).json().value("data").toObject().value("label"), "Laptop");
    const QJsonObject credits = get("api/v1/credits", key).json().value("data").toObject();
    EXPECT_DOUBLE_EQ(credits.value("total_credits").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(credits.value("total_usage").toDouble(), spent.value("usage").toDouble());
    // The key given at start is there once, whatever the file held.
    EXPECT_EQ(server->accounts().keys().size(), 2u);
    EXPECT_EQ(get("api/v1/key").status, 200);
    EXPECT_TRUE(server->stateSetAsideAs().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"models-state.json"})
        << "written through a temporary file and a rename";
}

TEST_F(ModelsStateFile, AFileThatDoesNotReadIsSetAsideSaidAndTheServerStartsEmpty) {
    start(withState());
    const QString key = makeKey();
    server.reset();
    const QByteArray good = read(path);
    const core::Json json = core::Json::parse(good.toStdString());
    core::Json otherVersion = json;
    otherVersion["version"] = 2;
    core::Json otherFormat = json;
    otherFormat["format"] = "plovermint-floor-state";
    core::Json negativeCost = json;
    negativeCost["sections"]["accounts"]["keys"][1]["charges"] = {{1, -0.5}};
    core::Json twice = json;
    twice["sections"]["accounts"]["keys"].push_back(json["sections"]["accounts"]["keys"][1]);

    const struct {
        const char* name;
        QByteArray bytes;  // empty: a folder where the file should be
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"format\": ", "parse error"},
        {"truncated", good.left(good.size() / 2), "parse error"},
        {"cut inside a key", good.left(good.indexOf(key.toUtf8()) + 20), "missing closing quote"},
        {"another version", QByteArray::fromStdString(otherVersion.dump()), "another version"},
        {"the floor's file", QByteArray::fromStdString(otherFormat.dump()),
         "not a state file of the model server"},
        {"a charge below 0", QByteArray::fromStdString(negativeCost.dump()), "not an amount"},
        {"a key twice", QByteArray::fromStdString(twice.dump()), "listed twice"},
        {"unreadable", {}, "a folder, not a file"},
        {"nested far deeper than the server writes",
         R"({"format": "plovermint-models-state", "version": 1, "sections": {"later": )" +
             QByteArray(200'000, '[') + QByteArray(200'000, ']') + "}}",
         "nested deeper than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            write(c.bytes);
        }
        const qsizetype before = setAside().size();
        CapturedStderr stderrText;
        start(withState());
        const QString said = stderrText.text();
        ASSERT_EQ(setAside().size(), before + 1);
        const QString aside = dir.filePath(setAside().last());
        EXPECT_EQ(server->stateSetAsideAs(), aside);
        EXPECT_TRUE(said.contains("the state file " + path + " does not read"))
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        EXPECT_FALSE(said.contains("sk-or-local-"))
            << "no text of the file: " << said.toStdString();
        EXPECT_TRUE(said.contains("set aside as " + aside + " and the server starts empty"))
            << said.toStdString();
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(read(aside), c.bytes) << "set aside as it was";
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "nothing written over it";
        EXPECT_EQ(get("api/v1/key", key).status, 401) << "nothing of the file is kept";
        EXPECT_EQ(get("api/v1/key").status, 200) << "the key given at start";
        EXPECT_DOUBLE_EQ(
            get("api/v1/credits").json().value("data").toObject().value("total_credits").toDouble(),
            10.0);
        server.reset();
        // The empty account saved at stop, and that file reads.
        EXPECT_EQ(
            core::Json::parse(read(path).toStdString())["sections"]["accounts"]["keys"].size(), 1u);
    }
}

TEST_F(ModelsStateFile, AChangeIsSavedWithinASecondAndABurstOfChangesByOneSave) {
    start(withState());
    const std::int64_t startMs = server->clock().nowMilliseconds();
    const auto file = [&] { return core::Json::parse(read(path).toStdString()); };
    // A new key: saved at once on the server's clock, not at the interval.
    const QString key = makeKey();
    advance(0);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(file()["savedAtMs"], startMs);
    EXPECT_TRUE(read(path).contains(key.toUtf8()));

    // Credit and spend within the second after it: one save for both, a second after the first.
    ASSERT_EQ(send("POST", "control/credits?add=2.5", {}, std::nullopt).status, 200);
    const QJsonObject hello{
        {"model", "anthropic/claude-sonnet-4.5"},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello"}}}},
        {"stream", true}};
    ASSERT_EQ(post("api/v1/chat/completions", hello, key).status, 200);
    advance(999);
    EXPECT_EQ(file()["savedAtMs"], startMs);
    advance(1);
    const core::Json saved = file();
    EXPECT_EQ(saved["savedAtMs"], startMs + 1000);
    EXPECT_EQ(saved["sections"]["accounts"]["credits"], 12.5);
    EXPECT_EQ(saved["sections"]["accounts"]["keys"][1]["charges"].size(), 1u);

    // Nothing changed since: the next save is the interval's.
    advance(28'999);
    EXPECT_EQ(file()["savedAtMs"], startMs + 1000);
    advance(1);
    EXPECT_EQ(file()["savedAtMs"], startMs + 30'000);
}

TEST_F(ModelsStateFile, ASaveOnAFullDiskFailsAndLeavesTheFileItWouldReplace) {
    if (const std::optional<std::string> why = FileSizeLimit::unavailable(QDir(dir.path()))) {
        GTEST_SKIP() << *why;
    }
    start(withState());
    const QString key = makeKey();
    ASSERT_TRUE(server->saveState());
    const QByteArray good = read(path);
    // Smaller than the file's write buffer: it all goes out as the file closes, the case that
    // once renamed an empty file over the good one.
    ASSERT_LT(good.size(), 16 * 1024);
    makeKey();
    bool saved = true;
    {
        const FileSizeLimit full(0);
        saved = server->saveState();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(read(path), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"models-state.json"})
        << "no temporary file left";

    // The disk has room again: the key of the good file is there after a restart.
    server.reset();
    start(withState());
    EXPECT_EQ(get("api/v1/key", key).status, 200);
}

}  // namespace
}  // namespace pm::test
