/*
 * Starts a model server with chosen options, posts chat completions to it and checks the
 * server-sent events that come back. Small builders make the request body, the fixture's
 * ssePayloads splits the reply into payloads, and one reader folds those into a summary that the
 * tests compare. The summary keeps odd input, such as damaged JSON or payloads after the end
 * marker, instead of failing on it, so the same reader serves healthy and faulty streams. Options
 * hold for the whole life of a server, so a test that needs others starts a server again, while a
 * fault armed through the control endpoint is used up by one completion.
 */
#include "model_fixture.h"

namespace pm::test {
namespace {

// The system message is part of every body, so its 9 characters count towards the prompt tokens
// the usage test expects.
QJsonObject request(const QString& text, QJsonArray tools = {}) {
    QJsonObject body{
        {"model", "openai/gpt-5"},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "Be brief."}},
                                QJsonObject{{"role", "user"}, {"content", text}}}},
        {"stream", true}};
    // With no tools the member is left out altogether, so a plain request does not carry an empty
    // list.
    if (!tools.isEmpty()) {
        body.insert("tools", tools);
    }
    return body;
}

// Each tool gets the smallest schema, an object without properties; the tests tell tools apart by
// name alone.
QJsonArray tools(std::initializer_list<const char*> names) {
    QJsonArray out;
    for (const char* name : names) {
        out.append(QJsonObject{
            {"type", "function"},
            {"function",
             QJsonObject{{"name", name}, {"parameters", QJsonObject{{"type", "object"}}}}}});
    }
    return out;
}

// What a stream of payloads adds up to.
struct Streamed {
    QString content;
    // The three call lists run in parallel: entry i of each belongs to the call with index i, and
    // they grow together.
    QStringList callIds;
    QStringList callNames;
    QStringList callArguments;
    // A list and not one string, so that a second finish reason in the stream shows up in a
    // comparison.
    QStringList finishes;
    QJsonObject usage;
    int usageChunks = 0;
    bool doneLast = false;
    int afterDone = 0;
    // Payloads that did not parse, kept as raw bytes; they add nothing to the other fields except
    // afterDone.
    QList<QByteArray> damaged;
    QJsonObject error;
};

// One pass in stream order. The EXPECTs in here report a malformed chunk in the calling test but
// do not stop the reading, so the caller still gets a full summary.
Streamed readStream(const QList<QByteArray>& payloads) {
    Streamed out;
    bool done = false;
    for (const QByteArray& payload : payloads) {
        // Counted before the payload is looked at, so a second [DONE] counts too: two in a row
        // give afterDone 1.
        if (done) {
            ++out.afterDone;
        }
        if (payload == "[DONE]") {
            done = true;
            continue;
        }
        QJsonParseError parse;
        const QJsonObject chunk = QJsonDocument::fromJson(payload, &parse).object();
        // The cut and bad JSON tests produce such payloads on purpose. Skipping the rest matters,
        // as the empty object left by a failed parse would fail the check of "object" below.
        if (parse.error != QJsonParseError::NoError) {
            out.damaged.append(payload);
            continue;
        }
        EXPECT_EQ(chunk.value("object").toString(), "chat.completion.chunk");
        // Reading goes on after an error, because the same chunk also carries the finish reason
        // "error" in its choices.
        if (chunk.contains("error")) {
            out.error = chunk.value("error").toObject();
        }
        const QJsonArray choices = chunk.value("choices").toArray();
        // A chunk counts as soon as the member is present, even with a null value, so a usage
        // member on ordinary text chunks would raise the count and fail the check for empty
        // choices.
        if (chunk.contains("usage")) {
            out.usage = chunk.value("usage").toObject();
            ++out.usageChunks;
            EXPECT_TRUE(choices.isEmpty());
        }
        if (choices.isEmpty()) {
            continue;
        }
        const QJsonObject choice = choices[0].toObject();
        const QJsonObject delta = choice.value("delta").toObject();
        out.content += delta.value("content").toString();
        for (const QJsonValue& part : delta.value("tool_calls").toArray()) {
            const QJsonObject call = part.toObject();
            const int index = call.value("index").toInt();
            // An index not seen yet opens a call. One append makes room for one index, so calls
            // have to open in the order 0, 1, 2; later pieces of a call find its entry already
            // there.
            if (index >= out.callNames.size()) {
                out.callIds.append(call.value("id").toString());
                out.callNames.append(QString());
                out.callArguments.append(QString());
            } else {
                EXPECT_FALSE(call.contains("id")) << "the id comes in the first piece only";
            }
            // Names are joined like arguments, so a name repeated in a later piece would read
            // "bot_reportbot_report" and fail the comparison.
            out.callNames[index] += call.value("function").toObject().value("name").toString();
            out.callArguments[index] +=
                call.value("function").toObject().value("arguments").toString();
        }
        // A null or absent finish reason is not a string, so chunks in the middle of the reply add
        // nothing here.
        if (choice.value("finish_reason").isString()) {
            out.finishes.append(choice.value("finish_reason").toString());
        }
    }
    // Looks at the last payload itself and not at the flag above: a [DONE] with anything else
    // after it leaves this false.
    out.doneLast = !payloads.isEmpty() && payloads.last() == "[DONE]";
    return out;
}

using CompletionStream = ModelServerTest;

TEST_F(CompletionStream, PiecesJoinToTheReplyWithOneFinishAUsageChunkAndDoneLast) {
    models::ModelOptions options = modelOptions();
    options.chunkChars = 7;
    start(options);
    const HttpResult reply = post("api/v1/chat/completions", request("Hello"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.headers.value("content-type").startsWith("text/event-stream"));
    EXPECT_EQ(reply.headers.value("transfer-encoding"), "chunked");
    EXPECT_TRUE(reply.body.startsWith(": ")) << "a comment line comes first";
    const QList<QByteArray> payloads = ssePayloads(reply.body);
    const Streamed streamed = readStream(payloads);
    EXPECT_TRUE(streamed.content.startsWith("What should the bot trade"));
    // At most 7 characters a piece means 70 characters need at least 10 pieces, and the finish,
    // usage and [DONE] payloads come on top; a reply sent whole would fall short.
    EXPECT_GT(payloads.size(), streamed.content.size() / 7) << "the text comes in pieces";
    EXPECT_EQ(streamed.finishes, QStringList{"stop"});
    EXPECT_EQ(streamed.usageChunks, 1);
    EXPECT_TRUE(streamed.doneLast);
    EXPECT_EQ(streamed.afterDone, 0);
    // Tokens are characters / 4 rounded up: "Be brief." and "Hello" make 14 characters.
    EXPECT_EQ(streamed.usage.value("prompt_tokens").toInt(), 4);
    // Adding 3 before the integer division rounds up: 8 characters give 11 / 4 = 2 tokens, 9 give
    // 12 / 4 = 3.
    EXPECT_EQ(streamed.usage.value("completion_tokens").toInt(), (streamed.content.size() + 3) / 4);
    EXPECT_EQ(streamed.usage.value("total_tokens").toInt(),
              streamed.usage.value("prompt_tokens").toInt() +
                  streamed.usage.value("completion_tokens").toInt());
    // The prompt and completion prices are per token: the 4 prompt tokens cost 0.000005, and 10
    // completion tokens would add 0.0001.
    EXPECT_DOUBLE_EQ(streamed.usage.value("cost").toDouble(),
                     4 * 0.00000125 + streamed.usage.value("completion_tokens").toInt() * 0.00001);
}

TEST_F(CompletionStream, AToolRoundStreamsEachCallAsAFirstPieceThenItsArguments) {
    models::ModelOptions options = modelOptions();
    options.chunkChars = 3;
    start(options);
    const HttpResult reply =
        post("api/v1/chat/completions",
             request("Review what my bot did this week", tools({"bot_report", "explain_trade"})));
    const Streamed streamed = readStream(ssePayloads(reply.body));
    EXPECT_EQ(streamed.callNames, QStringList{"bot_report"});
    // Compared as text, not as parsed JSON, so a lost, doubled or misplaced piece shows.
    EXPECT_EQ(streamed.callArguments, QStringList{R"({"period":"week"})"});
    // value(0) gives an empty string when no call came, so the check fails cleanly instead of
    // indexing an empty list.
    EXPECT_FALSE(streamed.callIds.value(0).isEmpty());
    EXPECT_EQ(streamed.finishes, QStringList{"tool_calls"});
    EXPECT_TRUE(streamed.content.isEmpty());
    EXPECT_TRUE(streamed.doneLast);
}

TEST_F(CompletionStream, OneByteWritesAndEveryLineEndingCarryTheSamePayloads) {
    // Taken before the loop from the server the fixture already runs with its default options;
    // this is the reference for every variant.
    const QList<QByteArray> plain =
        ssePayloads(post("api/v1/chat/completions", request("Hello")).body);
    for (const models::LineEnding ending :
         {models::LineEnding::crlf, models::LineEnding::cr, models::LineEnding::lf}) {
        models::ModelOptions options = modelOptions();
        // One byte a write splits events at every possible place, even between the CR and LF of
        // one line ending.
        options.writeBytes = 1;
        options.lineEnding = ending;
        start(options);
        const HttpResult reply = post("api/v1/chat/completions", request("Hello"));
        ASSERT_EQ(reply.status, 200);
        if (ending == models::LineEnding::crlf) {
            EXPECT_TRUE(reply.body.contains("\r\n\r\ndata: "));
        }
        // Holds for the whole body, the JSON included, since a line feed inside a JSON string is
        // written as an escape.
        if (ending == models::LineEnding::cr) {
            EXPECT_FALSE(reply.body.contains('\n'));
        }
        // Only the generation id differs between servers; both are the first of their server.
        EXPECT_EQ(ssePayloads(reply.body), plain);
    }
}

TEST_F(CompletionStream, EachFaultDoesWhatItSays) {
    const Streamed whole =
        readStream(ssePayloads(post("api/v1/chat/completions", request("Hello")).body));
    // The faults below that take a count let this many whole events through first.
    const int events = 3;

    {  // cut: half of the event after n, then the socket closes
        models::ModelOptions options = modelOptions();
        options.faults.cutAfter = events;
        start(options);
        const HttpResult reply = post("api/v1/chat/completions", request("Hello"));
        EXPECT_TRUE(reply.finished);
        const QList<QByteArray> payloads = ssePayloads(reply.body);
        // Three whole events and the half of the fourth, which still shows up as a payload.
        ASSERT_EQ(payloads.size(), events + 1);
        EXPECT_FALSE(reply.body.endsWith("\n\n")) << "the last event is cut";
        EXPECT_TRUE(QJsonDocument::fromJson(payloads.last()).isNull());
        EXPECT_FALSE(readStream(payloads).doneLast);
    }
    {  // stall: n events, then silence with the socket open
        models::ModelOptions options = modelOptions();
        options.faults.stallAfter = events;
        start(options);
        // The request goes through send so that it can pass the extra last argument; the call
        // returns although the reply is still open, which is what tells a stall from a cut.
        const HttpResult reply = send("POST", "api/v1/chat/completions",
                                      QJsonDocument(request("Hello")).toJson(), kTestKey, 300);
        EXPECT_FALSE(reply.finished);
        EXPECT_EQ(ssePayloads(reply.body).size(), events);
    }
    {  // bad JSON: the payload after n is damaged, the stream goes on
        models::ModelOptions options = modelOptions();
        options.faults.badJsonAfter = events;
        start(options);
        const Streamed streamed =
            readStream(ssePayloads(post("api/v1/chat/completions", request("Hello")).body));
        EXPECT_EQ(streamed.damaged.size(), 1);
        EXPECT_TRUE(streamed.doneLast);
    }
    {  // error: an error chunk with finish "error" in a 200, then the end
        models::ModelOptions options = modelOptions();
        options.faults.errorAfter = events;
        options.faults.errorCode = 503;
        start(options);
        const HttpResult reply = post("api/v1/chat/completions", request("Hello"));
        // The status line has gone out before the fault strikes, so the 503 can only be told
        // inside the stream.
        EXPECT_EQ(reply.status, 200);
        const QList<QByteArray> payloads = ssePayloads(reply.body);
        // Three events, the error chunk and [DONE] make five; no usage chunk follows an error.
        ASSERT_EQ(payloads.size(), events + 2);
        const Streamed streamed = readStream(payloads);
        EXPECT_EQ(streamed.error.value("code").toInt(), 503);
        EXPECT_FALSE(streamed.error.value("message").toString().isEmpty());
        EXPECT_EQ(streamed.finishes, QStringList{"error"});
        EXPECT_TRUE(streamed.doneLast);
    }
    {  // no [DONE]: everything else as usual
        models::ModelOptions options = modelOptions();
        options.faults.noDone = true;
        start(options);
        const Streamed streamed =
            readStream(ssePayloads(post("api/v1/chat/completions", request("Hello")).body));
        EXPECT_FALSE(streamed.doneLast);
        // Equal to the text of the undisturbed reply, so only the end marker is missing.
        EXPECT_EQ(streamed.content, whole.content);
        EXPECT_EQ(streamed.finishes, QStringList{"stop"});
    }
    {  // status: refused before any event, and nothing charged
        models::ModelOptions options = modelOptions();
        options.faults.status = 503;
        start(options);
        const HttpResult reply = post("api/v1/chat/completions", request("Hello"));
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.json().value("error").toObject().value("code").toInt(), 503);
        // Exactly 0 can be expected because this block has its own server; what earlier blocks
        // spent was charged on others.
        EXPECT_EQ(get("api/v1/key").json().value("data").toObject().value("usage").toDouble(), 0.0);
    }
}

// Control requests are sent without a key (std::nullopt), unlike the completions between them.
TEST_F(CompletionStream, TheControlEndpointArmsAFaultForTheNextCompletionOnly) {
    EXPECT_EQ(send("POST", "control/fault?kind=cut&after=0", {}, std::nullopt).status, 400);
    EXPECT_EQ(send("POST", "control/fault?kind=nonsense", {}, std::nullopt).status, 400);
    EXPECT_EQ(send("GET", "control/fault?kind=no-done", {}, std::nullopt).status, 405);
    ASSERT_EQ(send("POST", "control/fault?kind=status&status=502", {}, std::nullopt).status, 200);
    // Has to be read before the next completion, since that one takes the fault: it answers 502
    // and the one after it 200.
    EXPECT_TRUE(get("control/state", std::nullopt).json().value("faultArmed").toBool());
    EXPECT_EQ(post("api/v1/chat/completions", request("Hello")).status, 502);
    EXPECT_EQ(post("api/v1/chat/completions", request("Hello")).status, 200);
    ASSERT_EQ(send("POST", "control/fault?kind=error&after=1&code=429", {}, std::nullopt).status,
              200);
    const Streamed streamed =
        readStream(ssePayloads(post("api/v1/chat/completions", request("Hello")).body));
    EXPECT_EQ(streamed.error.value("code").toInt(), 429);
    const QJsonObject state = get("control/state", std::nullopt).json();
    // Still the start time after several completions: the stepped clock moves when it is told to,
    // as the advance below does by 1000 ms and answers with the new time.
    EXPECT_EQ(state.value("nowMs").toInteger(), kModelsStartMs);
    EXPECT_TRUE(state.value("steppedClock").toBool());
    EXPECT_EQ(send("POST", "control/advance?ms=1000", {}, std::nullopt).body.trimmed(),
              QByteArray::number(kModelsStartMs + 1000));
}

TEST_F(CompletionStream, BadRequestsAre400s) {
    const QJsonObject user{{"role", "user"}, {"content", "Hi"}};
    const QJsonObject call{
        {"id", "call_1"},
        {"type", "function"},
        {"function", QJsonObject{{"name", "list_contracts"}, {"arguments", "{}"}}}};
    const QJsonObject assistant{
        {"role", "assistant"}, {"content", ""}, {"tool_calls", QJsonArray{call}}};
    const auto answer = [](const char* id) {
        return QJsonObject{{"role", "tool"}, {"tool_call_id", id}, {"content", "[]"}};
    };
    // Both parameters are plain JSON values, so a case can pass a null model or a string in place
    // of the message list.
    const auto body = [](QJsonValue model, QJsonValue messages) {
        return QJsonObject{{"model", model}, {"messages", messages}, {"stream", true}};
    };
    QJsonObject toolChoice = body("local/plain-tools", QJsonArray{user});
    toolChoice.insert("tools", tools({"list_contracts"}));
    toolChoice.insert("tool_choice", "none");
    // A copy that differs from toolChoice in one member, so the pair of cases pins the refusal on
    // tool_choice and not on the tools.
    QJsonObject toolsOnly = toolChoice;
    toolsOnly.remove("tool_choice");
    QJsonObject noTools = body("local/no-tools", QJsonArray{user});
    noTools.insert("tools", tools({"list_contracts"}));

    // The message cases turn on one rule: the answers to an assistant's calls come directly after
    // it and carry the ids of those calls. The accepted cases at the end are close to refused
    // ones, which shows that the server does not simply refuse every such request.
    const struct {
        const char* what;
        QJsonObject request;
        int status;
    } cases[] = {
        {"unknown model", body("nobody/nothing", QJsonArray{user}), 400},
        {"null model", body(QJsonValue::Null, QJsonArray{user}), 400},
        {"messages not a list", body("openai/gpt-5", "Hi"), 400},
        {"an answer to no call", body("openai/gpt-5", QJsonArray{user, answer("call_1")}), 400},
        {"an answer to another call",
         body("openai/gpt-5", QJsonArray{user, assistant, answer("call_2")}), 400},
        {"a call left unanswered", body("openai/gpt-5", QJsonArray{user, assistant}), 400},
        {"a call answered too late",
         body("openai/gpt-5", QJsonArray{user, assistant, user, answer("call_1")}), 400},
        {"tool_choice on a model without it", toolChoice, 400},
        {"tools on a model without them", noTools, 400},
        {"every call answered", body("openai/gpt-5", QJsonArray{user, assistant, answer("call_1")}),
         200},
        {"tools without tool_choice", toolsOnly, 200},
    };
    for (const auto& c : cases) {
        const HttpResult reply = post("api/v1/chat/completions", c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // The error body repeats the HTTP status as its code.
        if (c.status == 400) {
            EXPECT_EQ(reply.json().value("error").toObject().value("code").toInt(), 400) << c.what;
        }
    }
    // Sent as raw bytes, because post takes a JSON object and could not carry a body that does not
    // parse.
    EXPECT_EQ(send("POST", "api/v1/chat/completions", "not json").status, 400);
}

}  // namespace
}  // namespace pm::test
