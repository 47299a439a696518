// The model server's state file, a file that outlives the process and may be damaged: whatever
// it holds, loading it restores an account the server can answer for and save, or sets it aside.
// What the server writes, it reads back as the same account and the same answered addresses.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/clock.h"
#include "model_server/model_accounts.h"
#include "model_server/model_server.h"
#include "support/fuzz_check.h"
#include "tool_support/answered_marks.h"
#include "tool_support/state_file.h"

namespace {

pm::models::ModelOptions modelOptions() {
    pm::models::ModelOptions o;
    o.keys = {QStringLiteral("sk-or-local-test-key")};
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath("models-state.json");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    pm::core::FakeClock clock(1767657540000);
    const pm::models::ModelOptions given = modelOptions();
    pm::models::ModelAccounts accounts(given, clock);
    pm::tools::AnsweredMarks answers(given.runSecret);
    pm::tools::StateFile file(path, pm::models::ModelServer::kStateFormat);
    file.add(QStringLiteral("answers"), answers);
    file.add(QStringLiteral("accounts"), accounts);
    const auto loaded = file.load(clock.nowMilliseconds());
    if (loaded.outcome == pm::tools::StateFile::Loaded::setAside) {
        QFile::remove(loaded.setAsideAs);
        return 0;
    }
    // What was restored answers: every key's record, the credit, a charge.
    for (const pm::models::KeyRecord& record : accounts.keys()) {
        (void)accounts.keyData(record.key);
        (void)accounts.spent(record.key);
    }
    (void)accounts.creditsData();
    accounts.charge(QStringLiteral("sk-or-local-test-key"), 0.5);
    answers.take(QStringLiteral("authorization a-challenge-answered-now"));
    if (!file.save(clock.nowMilliseconds())) {
        return 0;
    }
    pm::models::ModelAccounts again(given, clock);
    pm::tools::AnsweredMarks answersAgain(given.runSecret);
    pm::tools::StateFile reread(path, pm::models::ModelServer::kStateFormat);
    reread.add(QStringLiteral("answers"), answersAgain);
    reread.add(QStringLiteral("accounts"), again);
    if (reread.load(clock.nowMilliseconds()).outcome != pm::tools::StateFile::Loaded::restored ||
        again.save() != accounts.save() || answersAgain.save() != answers.save()) {
        pm::test::fuzzCheckFailed("the server reads back what it wrote");
    }
    return 0;
}
