// A chat message's text as the rows mark it up: the ranges of its explicit links, mentions and
// tickers are sorted, never overlap, stay inside the text and each covers what it stands for; the
// mentions the floor reads are the handles the text writes.
//
// The first byte's bits turn tickers, mentions and the trader's own handle on; the rest is split
// at zero bytes into the text, the handle and the labels of the explicit links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "api/chat_mentions.h"
#include "app/chat/ui/chat_presenter.h"
#include "support/fuzz_check.h"

namespace chat_ranges_fuzz {

using pm::app::chat::LinkedRange;
using pm::app::chat::LinkedStyle;
using pm::app::chat::LinkedTextSource;

void check(const LinkedTextSource& source, const LinkedRange& range) {
    const QString covered = source.text.mid(range.start, range.end - range.start);
    if (range.link) {
        if (*range.link < 0 || *range.link >= static_cast<int>(source.links.size()) ||
            covered != source.links[static_cast<std::size_t>(*range.link)]) {
            pm::test::fuzzCheckFailed("a link covers its own label");
        }
    } else if (range.symbol) {
        if (!source.tickers || (covered != *range.symbol && covered != u'$' + *range.symbol) ||
            !source.lists(*range.symbol)) {
            pm::test::fuzzCheckFailed("a ticker covers a listed symbol");
        }
    } else {
        const bool mine =
            source.handle && covered.mid(1).compare(*source.handle, Qt::CaseInsensitive) == 0;
        if (!source.mentions || !covered.startsWith(u'@') ||
            (range.style == LinkedStyle::mine) != mine) {
            pm::test::fuzzCheckFailed(
                "a mention covers \"@\" and a handle, the trader's own marked so");
        }
    }
}

void checkMentions(const QString& text) {
    const std::vector<QString> handles = pm::api::mentionedHandles(text);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] != handles[i].toLower() || !pm::api::mentions(text, handles[i]) ||
            std::find(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(i),
                      handles[i]) != handles.begin() + static_cast<std::ptrdiff_t>(i)) {
            pm::test::fuzzCheckFailed("each mentioned handle once, lower-cased, and mentioned");
        }
    }
}

}  // namespace chat_ranges_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace chat_ranges_fuzz;
    if (size < 1) {
        return 0;
    }
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1))
            .split('\0');
    LinkedTextSource source;
    source.text = QString::fromUtf8(parts[0]);
    source.tickers = (data[0] & 1) != 0;
    source.mentions = (data[0] & 2) != 0;
    if ((data[0] & 4) != 0) {
        source.handle = QString::fromUtf8(parts.value(1));
    }
    for (qsizetype i = 2; i < parts.size(); ++i) {
        source.links.push_back(QString::fromUtf8(parts[i]));
    }
    source.lists = [](const QString& symbol) { return !symbol.startsWith(u'Q'); };
    const std::vector<LinkedRange> ranges = pm::app::chat::linkedRanges(source);
    int last = 0;
    for (const LinkedRange& range : ranges) {
        if (range.start < last || range.end <= range.start || range.end > source.text.size()) {
            pm::test::fuzzCheckFailed("the ranges are sorted, apart and inside the text");
        }
        last = range.end;
        check(source, range);
    }
    checkMentions(source.text);
    static_cast<void>(pm::app::chat::textDirectionOf(source.text, Qt::LeftToRight));
    return 0;
}
