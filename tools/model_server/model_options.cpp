/*
 * Turns the command line into a ModelOptions. Every option is declared first with its help text,
 * then the parser runs, then each value is read, checked against its range or its list of words,
 * and stored. A value that does not fit goes to failOption with a message naming the option, so
 * the account and the connections can use the numbers without checking them again.
 */
#include "model_server/model_options.h"

#include <QCommandLineParser>

#include "tool_support/command_line.h"

namespace pm::models {

using tools::failOption;
using tools::integerOption;
using tools::valueOption;

namespace {

// Refuses text that is no number, negative amounts and anything above 1e9, which also stops
// infinity. The test is written as !(value >= 0.0) because a NaN fails every comparison and would
// slip past value < 0.0. Nothing after failOption deals with the bad value, so the function relies
// on that call not returning.
double amountOf(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || !(value >= 0.0) || value > 1e9) {
        failOption(QStringLiteral("--%1 takes an amount of dollars, 0 or more").arg(name));
    }
    return value;
}

}  // namespace

ModelOptions parseModelOptions(const QStringList& arguments) {
    // Supplies default texts for the options below, so the help and the struct's own initial
    // values agree.
    const ModelOptions defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The local model server: the AI gateway's HTTP API on loopback, with a deterministic "
        "responder in place of a model."));
    parser.addHelpOption();
    // Doubles are printed with six significant digits, so a default with more than that would come
    // back rounded: 1234567.5 would be read as 1234570.
    const auto number = [](auto value) { return QString::number(value); };
    // The names here must match those read further down, since the parser gives an empty text for
    // a name it does not know. "key" is declared without a default, so no key is given unless the
    // user names one.
    parser.addOptions({
        valueOption("port", "Port on 127.0.0.1; 0 picks a free one (printed).", "0"),
        valueOption("data-dir", "Folder of models.json and templates/.",
                    PLOVERMINT_MODELS_DATA_DIR),
        QCommandLineOption("stepped-clock",
                           "Time stands still until POST /control/advance?ms=N moves it."),
        valueOption("start-time-ms", "Start of the stepped clock (ms since the epoch).", "0"),
        valueOption("credits", "The account's credit in US dollars.", number(defaults.credits)),
        valueOption("key-limit", "Spending limit of every key in US dollars (none: no limit).", ""),
        valueOption("key-limit-reset", "Period of the key limit: daily, weekly or monthly.", ""),
        valueOption("rate-limit", "Completions a minute per key; 0: no limit.",
                    number(defaults.rateLimit)),
        valueOption("authorize", "What the /auth page does: ask, allow or deny.", "ask"),
        QCommandLineOption("key", "A key known from the start; may be given more than once.",
                           QStringLiteral("key")),
        valueOption("chunk-chars", "Characters of text per stream chunk.",
                    number(defaults.chunkChars)),
        valueOption("chunk-interval-ms", "Milliseconds between stream chunks.",
                    number(defaults.chunkIntervalMs)),
        valueOption("write-bytes", "Write replies in pieces of this many bytes; 0: whole.", "0"),
        valueOption("line-ending", "Line ending of the event stream: lf, crlf or cr.", "lf"),
        valueOption("fault-cut-after", "Send half the next event after n events, then close.", "0"),
        valueOption("fault-stall-after", "Send nothing more after n events; stay open.", "0"),
        valueOption("fault-bad-json-after", "Damage the payload of the event after n events.", "0"),
        valueOption("fault-error-after", "End with an error chunk after n events.", "0"),
        valueOption("fault-error-code", "The error chunk's code.",
                    number(defaults.faults.errorCode)),
        QCommandLineOption("fault-no-done", "End streams without data: [DONE]."),
        valueOption("fault-status", "Refuse every completion with this status.", "0"),
        valueOption("state-file", "JSON file the account is saved to and restored from.", ""),
        valueOption("state-save-seconds", "Seconds between saves of the state file.",
                    number(defaults.stateSaveSeconds)),
        valueOption("secret-file",
                    "File of the run's secret, which the control endpoint and /auth want.", ""),
    });
    // Prints the help or an error and exits on --help or an unknown option, so the code below sees
    // declared options only.
    parser.process(arguments);

    ModelOptions options;
    // The range is checked while the number is still wide; a cast first would turn 65536 into port
    // 0.
    options.port = static_cast<std::uint16_t>(integerOption(parser, "port", 0, 65535));
    options.dataDir = parser.value("data-dir");
    options.steppedClock = parser.isSet("stepped-clock");
    options.startTimeMs = integerOption(parser, "start-time-ms", 0, 253402300799000LL);
    options.credits = amountOf(parser, "credits");
    // Empty means no limit, which is not the same as 0: a limit of 0 is stored, and
    // ModelAccounts::spent then finds the key used up before its first charge.
    if (!parser.value("key-limit").isEmpty()) {
        options.keyLimit = amountOf(parser, "key-limit");
    }
    const QString reset = parser.value("key-limit-reset");
    if (!reset.isEmpty()) {
        // These words must stay the ones ModelAccounts::periodStart knows, as it would count any
        // other word as the month. Without a period, the key limit applies to all the key has ever
        // spent.
        if (reset != u"daily" && reset != u"weekly" && reset != u"monthly") {
            failOption(QStringLiteral("--key-limit-reset takes daily, weekly or monthly"));
        }
        options.keyLimitReset = reset;
    }
    // 0 switches the limit off, as takeCompletion then returns before it counts anything.
    options.rateLimit = static_cast<int>(integerOption(parser, "rate-limit", 0, 1000000));
    const QString authorize = parser.value("authorize");
    // The words are compared exactly, so "Allow" is refused.
    if (authorize == u"ask") {
        options.authorize = Authorize::ask;
    } else if (authorize == u"allow") {
        options.authorize = Authorize::allow;
    } else if (authorize == u"deny") {
        options.authorize = Authorize::deny;
    } else {
        failOption(QStringLiteral("--authorize takes ask, allow or deny"));
    }
    // Keeps the order given and any repeats; ModelAccounts::addGivenKeys drops the repeats.
    options.keys = parser.values("key");
    options.chunkChars = static_cast<int>(integerOption(parser, "chunk-chars", 1, 1 << 20));
    options.chunkIntervalMs =
        static_cast<int>(integerOption(parser, "chunk-interval-ms", 0, 60000));
    // 0 lets Connection::pump write all that is queued at once; the largest piece is 1,048,576
    // bytes.
    options.writeBytes = static_cast<int>(integerOption(parser, "write-bytes", 0, 1 << 20));
    const QString ending = parser.value("line-ending");
    if (ending == u"lf") {
        options.lineEnding = LineEnding::lf;
    } else if (ending == u"crlf") {
        options.lineEnding = LineEnding::crlf;
    } else if (ending == u"cr") {
        options.lineEnding = LineEnding::cr;
    } else {
        failOption(QStringLiteral("--line-ending takes lf, crlf or cr"));
    }
    // 1,073,741,824 still fits a 32-bit int, so the casts below lose nothing.
    constexpr std::int64_t kMany = 1 << 30;
    options.faults.cutAfter = static_cast<int>(integerOption(parser, "fault-cut-after", 0, kMany));
    options.faults.stallAfter =
        static_cast<int>(integerOption(parser, "fault-stall-after", 0, kMany));
    options.faults.badJsonAfter =
        static_cast<int>(integerOption(parser, "fault-bad-json-after", 0, kMany));
    options.faults.errorAfter =
        static_cast<int>(integerOption(parser, "fault-error-after", 0, kMany));
    options.faults.errorCode =
        static_cast<int>(integerOption(parser, "fault-error-code", 100, 599));
    options.faults.noDone = parser.isSet("fault-no-done");
    const auto status = integerOption(parser, "fault-status", 0, 599);
    // 0 stays allowed because it is the default. From 1 to 299 a value is turned down: 200 is
    // refused, 429 is taken.
    if (status != 0 && status < 300) {
        failOption(QStringLiteral("--fault-status takes a failing status, 300 to 599"));
    }
    options.faults.status = static_cast<int>(status);
    options.stateFile = parser.value("state-file");
    // Starts at 1, so the time between saves cannot be 0, and ends at a day, 86,400 seconds.
    options.stateSaveSeconds =
        static_cast<int>(integerOption(parser, "state-save-seconds", 1, 24 * 3600));
    // The command line carries the path of a file, so the secret itself does not show among the
    // program's arguments.
    options.runSecret = tools::secretFileOption(parser, QStringLiteral("secret-file"));
    return options;
}

}  // namespace pm::models
