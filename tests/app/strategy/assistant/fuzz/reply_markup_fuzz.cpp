// The light markup of a model's reply, which is outside text: the input is cut into blocks, its
// prose into headings and paragraphs, and each of those into runs, finished and still open. The
// readers never fail; a finished paragraph's runs with their markers put back are the paragraph.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/strategy/assistant/reply_markup.h"
#include "support/fuzz_check.h"

namespace reply_markup_fuzz {

using pm::app::strategy::InlineRun;

using pm::test::fuzzCheck;

QString withMarkers(const std::vector<InlineRun>& runs) {
    QString text;
    for (const InlineRun& run : runs) {
        fuzzCheck(!run.text.isEmpty(), "a run has text");
        switch (run.style) {
            case InlineRun::Style::plain:
                text += run.text;
                break;
            case InlineRun::Style::bold:
                text += QStringLiteral("**") + run.text + QStringLiteral("**");
                break;
            case InlineRun::Style::code:
                text += u'`' + run.text + u'`';
                break;
        }
    }
    return text;
}

void asRuns(const QString& text) {
    fuzzCheck(withMarkers(pm::app::strategy::inlineRuns(text, false)) == text,
              "the runs with their markers give the text back");
    for (const InlineRun& run : pm::app::strategy::inlineRuns(text, true)) {
        fuzzCheck(!run.text.isEmpty(), "a run has text");
    }
}

void asReply(const QString& text) {
    qsizetype shown = 0;
    for (const pm::app::strategy::ReplyBlock& block : pm::app::strategy::replyBlocks(text)) {
        shown += block.text.size();
        if (block.kind != pm::app::strategy::ReplyBlock::Kind::prose) {
            continue;
        }
        fuzzCheck(!block.text.trimmed().isEmpty(), "a prose block is not blank");
        for (const pm::app::strategy::ProseBlock& prose :
             pm::app::strategy::proseBlocks(block.text)) {
            fuzzCheck(prose.level >= 0 && prose.level <= 6, "a heading level is 0 to 6");
            fuzzCheck(prose.level > 0 || !prose.text.isEmpty(), "a paragraph has text");
            asRuns(prose.text);
        }
    }
    fuzzCheck(shown <= text.size(), "the blocks show no more than the reply");
}

}  // namespace reply_markup_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    reply_markup_fuzz::asReply(text);
    reply_markup_fuzz::asRuns(text);
    return 0;
}
