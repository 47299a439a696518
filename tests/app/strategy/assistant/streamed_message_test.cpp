#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/strategy/assistant/streamed_message.h"
#include "core/errors.h"

namespace streamed_message_test {

using pm::app::strategy::ChatStreamException;
using pm::app::strategy::OpenRouterUsage;
using pm::app::strategy::SseDecoder;
using pm::app::strategy::StreamedMessage;

QStringList decodeInPieces(const QByteArray& body, qsizetype cut) {
    SseDecoder decoder;
    QStringList out = decoder.feed(QByteArrayView(body).first(cut));
    out += decoder.feed(QByteArrayView(body).sliced(cut));
    out += decoder.finish();
    return out;
}

struct SseCase {
    const char* name;
    QByteArray body;
    QStringList payloads;
};

TEST(SseDecoder, GivesThePayloadsOfEveryEventHoweverTheBytesAreCut) {
    const std::vector<SseCase> cases{
        {"done with a space", "data: [DONE]\n\n", {"[DONE]"}},
        {"done without a space", "data:[DONE]\n\n", {"[DONE]"}},
        {"only one space goes", "data:  x\n\n", {" x"}},
        {"two data lines join", "data: a\ndata: b\n\n", {"a\nb"}},
        {"comments and fields change nothing",
         ": hello\nevent: chunk\nid: 7\nretry: 5\ndata: x\n\n", {"x"}},
        {"two empty lines give one payload", "data: x\n\n\n\ndata: y\n\n", {"x", "y"}},
        {"no final empty line", "data: a\n\ndata: last", {"a", "last"}},
        {"no final line ending either", "data: a\ndata: b", {"a\nb"}},
        {"crlf endings", "data: a\r\n\r\ndata: b\r\n\r\n", {"a", "b"}},
        {"cr endings", "data: a\r\rdata: b\r\r", {"a", "b"}},
        {"mixed endings", "data: a\r\n\ndata: b\r\r\ndata: c\n\r", {"a", "b", "c"}},
        {"empty data line", "data:\n\n", {""}},
        {"a line of only data", "data\n\n", {}},
        {"an empty line alone gives nothing", "\n\n\r\n", {}},
        {"multi-byte text", "data: \xe2\x82\xac caf\xc3\xa9 \xf0\x9f\x93\x88\n\n",
         {QString::fromUtf8("\xe2\x82\xac caf\xc3\xa9 \xf0\x9f\x93\x88")}},
        {"DATA is not data", "DATA: x\n\n", {}},
    };
    for (const SseCase& c : cases) {
        for (qsizetype cut = 0; cut <= c.body.size(); ++cut) {
            EXPECT_EQ(decodeInPieces(c.body, cut), c.payloads) << c.name << " cut at " << cut;
        }
        SseDecoder byByte;
        QStringList out;
        for (const char byte : c.body) {
            out += byByte.feed(QByteArrayView(&byte, 1));
        }
        out += byByte.finish();
        EXPECT_EQ(out, c.payloads) << c.name << " byte by byte";
    }
}

TEST(SseDecoder, RefusesMalformedUtf8AndInputAfterTheEnd) {
    const std::vector<QByteArray> bad{"data: \xff\n\n", "data: \xc3\x28\n\n",
                                      "data: \xed\xa0\x80\n\n"};
    for (const QByteArray& body : bad) {
        SseDecoder decoder;
        EXPECT_THROW(
            {
                decoder.feed(body);
                decoder.finish();
            },
            pm::core::FormatError)
            << body.toHex().toStdString();
    }
    SseDecoder cutInSequence;
    EXPECT_TRUE(cutInSequence.feed("data: \xe2\x82").isEmpty());
    EXPECT_THROW(cutInSequence.finish(), pm::core::FormatError);

    SseDecoder ended;
    ended.finish();
    EXPECT_THROW(ended.feed("data: x\n\n"), pm::core::FormatError);
}

QJsonObject callJson(const QString& id, const QString& name, const QString& args) {
    return QJsonObject{{"id", id},
                       {"type", "function"},
                       {"function", QJsonObject{{"name", name}, {"arguments", args}}}};
}

struct MessageCase {
    const char* name;
    QStringList payloads;
    QString content;
    QJsonArray calls;
    std::optional<QString> finish;
    bool done = false;
    std::optional<OpenRouterUsage> usage;
    std::vector<bool> added = {};
};

TEST(StreamedMessage, PutsTheReplyTogetherFromItsChunks) {
    const std::vector<MessageCase> cases{
        {.name = "text in pieces, then stop, usage and done",
         .payloads = {R"({"choices":[{"delta":{"content":"Hel"}}]})",
                      R"({"choices":[{"delta":{"content":""}}]})",
                      R"({"choices":[{"delta":{"content":"lo"},"finish_reason":"stop"}]})",
                      R"({"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":3.9,"cost":0.5}})",
                      " [DONE] "},
         .content = "Hello",
         .finish = "stop",
         .done = true,
         .usage = OpenRouterUsage{12, 3, 0.5},
         .added = {true, false, true, false, false}},
        {.name = "a call put together in arrival order; a second id replaces the first",
         .payloads = {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"back"}}]}}]})",
                      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"test","arguments":"{\"x\""}}]}}]})",
                      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"b","function":{"arguments":":1}"}}]}}]})",
                      R"({"choices":[{"finish_reason":"tool_calls"}]})"},
         .calls = {callJson("b", "backtest", R"({"x":1})")},
         .finish = "tool_calls"},
        {.name = "indices 1 then 0 listed 0 then 1; a part without index starts call 2",
         .payloads = {R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"one","function":{"name":"b"}}]}}]})",
                      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"a"}}]}}]})",
                      R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"c"}}, 7]}}]})"},
         .calls = {callJson("call_0", "a", ""), callJson("one", "b", ""),
                   callJson("call_2", "c", "")}},
        {.name = "values of other shapes are ignored",
         .payloads = {"[1,2]", "\"text\"", R"({"choices":{}})", R"({"choices":[3]})",
                      R"({"choices":[{"delta":"x","finish_reason":7}]})"},
         .added = {false, false, false, false, false}},
        {.name = "only the first choice is read",
         .payloads = {R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})"},
         .content = "a"},
    };
    for (const MessageCase& c : cases) {
        StreamedMessage message;
        std::vector<bool> added;
        for (const QString& payload : c.payloads) {
            added.push_back(message.add(payload));
        }
        EXPECT_EQ(message.content(), c.content) << c.name;
        EXPECT_EQ(message.toolCalls(), c.calls) << c.name << "\n"
                                                << QJsonDocument(message.toolCalls()).toJson().toStdString();
        EXPECT_EQ(message.finishReason(), c.finish) << c.name;
        EXPECT_EQ(message.done(), c.done) << c.name;
        EXPECT_EQ(message.usage(), c.usage) << c.name;
        if (!c.added.empty()) {
            EXPECT_EQ(added, c.added) << c.name;
        }
    }
}

TEST(StreamedMessage, RaisesForChunksThatCannotBeUsed) {
    const std::vector<std::pair<QString, QString>> cases{
        {"{not json", "a damaged chunk: {not json"},
        {R"({"error":{"code":429}})", "429"},
        {R"({"error":{"code":"busy"}})", "busy"},
        {R"({"error":{"message":"quota","code":402}})", "quota"},
        {R"({"error":{"status":1}})", R"({"status":1})"},
        {R"({"choices":[{"finish_reason":"error"}]})", "the model stopped with an error"},
        {R"({"choices":[],"usage":{"prompt_tokens":"12"}})",
         R"(a damaged chunk: {"choices":[],"usage":{"prompt_tokens":"12"}})"},
    };
    for (const auto& [payload, expected] : cases) {
        StreamedMessage message;
        try {
            message.add(payload);
            ADD_FAILURE() << payload.toStdString() << " did not raise";
        } catch (const ChatStreamException& error) {
            EXPECT_EQ(error.message(), expected) << payload.toStdString();
        }
    }
}

TEST(StreamedMessage, ReadsTheModelServersStreamsWhateverTheirLineEnding) {
    const QByteArray body =
        ": stream\r\n\r\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"It \"}}]}\r\n\r\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"works\"},\"finish_reason\":\"stop\"}]}\r\n\r\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":4,\"completion_tokens\":2}}\r\n\r\n"
        "data: [DONE]\r\n\r\n";
    for (qsizetype piece : {1, 2, 3, 7, 64}) {
        SseDecoder decoder;
        StreamedMessage message;
        for (qsizetype at = 0; at < body.size(); at += piece) {
            for (const QString& payload : decoder.feed(QByteArrayView(body).sliced(at).first(
                     std::min(piece, body.size() - at)))) {
                message.add(payload);
            }
        }
        for (const QString& payload : decoder.finish()) {
            message.add(payload);
        }
        EXPECT_EQ(message.content(), "It works") << piece;
        EXPECT_TRUE(message.done());
        EXPECT_EQ(message.usage(), (OpenRouterUsage{4, 2, std::nullopt}));
    }
}

}  // namespace streamed_message_test
