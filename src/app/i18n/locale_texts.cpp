#include "app/i18n/locale_texts.h"

#include "app/i18n/direction_controls.h"
#include "app/i18n/text_schema.h"

#include <unicode/locid.h>

#include <stdexcept>

namespace pm::app::i18n {

namespace {

std::span<const TextForm> formsOf(const CompiledTable* table, TextKey key) {
    if (!table)
        return {};
    const auto i = static_cast<std::size_t>(key);
    return {table->forms + table->keyForms[i], table->forms + table->keyForms[i + 1]};
}

QString literal(const CompiledTable& table, const TextPiece& piece) {
    // The characters are static data of the program: no copy.
    return QString::fromRawData(reinterpret_cast<const QChar*>(table.chars + piece.offset),
                                piece.length);
}

bool writtenRightToLeft(const CompiledTable* table) {
    return table != nullptr && icu::Locale(table->code).isRightToLeft();
}

// How many characters at one end of a template's literal (its start, or its end) read left to
// right against a value there: up to a space, a letter of a right-to-left script or a direction
// control (which a value before brought, and whose run is its own), when they hold a Latin
// letter or a digit; else none.
qsizetype leftToRightEnd(QStringView literal, bool atStart) {
    qsizetype count = 0;
    bool leftToRight = false;
    while (count < literal.size()) {
        const QChar c = atStart ? literal[count] : literal[literal.size() - 1 - count];
        if (c.isSpace() || c.direction() == QChar::DirR || c.direction() == QChar::DirAL ||
            isScopedDirectionControl(c))
            break;
        leftToRight = leftToRight || c.direction() == QChar::DirL || c.direction() == QChar::DirEN;
        ++count;
    }
    return leftToRight ? count : 0;
}

// A value (its direction controls balanced) that reads left to right on its own: Latin letters
// or digits and no letter of a right-to-left script, not one isolate already.
bool readsLeftToRight(const QString& value) {
    if (isWholeIsolate(value))
        return false;
    bool leftToRight = false;
    for (const QChar c : value) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
                return false;
            case QChar::DirL:
            case QChar::DirEN:
            case QChar::DirAN:
                leftToRight = true;
                break;
            default:
                break;
        }
    }
    return leftToRight;
}

}  // namespace

const QString* OrderedTexts::value(QStringView name) const {
    for (const Entry& entry : entries_) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

OrderedTexts LocaleTexts::mapTexts(std::size_t first, std::size_t end) const {
    OrderedTexts result;
    if (first >= end)
        return result;
    // Every key of a map namespace starts with the namespace's path and a dot.
    const QStringView firstPath = keyPath(static_cast<TextKey>(first));
    QStringView prefix = firstPath;
    for (std::size_t i = first + 1; i < end; ++i) {
        const QStringView path = keyPath(static_cast<TextKey>(i));
        qsizetype common = 0;
        while (common < prefix.size() && common < path.size() && prefix[common] == path[common])
            ++common;
        prefix = prefix.left(common);
    }
    prefix = prefix.left(prefix.lastIndexOf(u'.') + 1);
    for (std::size_t i = first; i < end; ++i) {
        const auto key = static_cast<TextKey>(i);
        result.append(keyPath(key).mid(prefix.size()).toString(), fixed(key));
    }
    return result;
}

LocaleTexts::LocaleTexts(const CompiledTable* own, const CompiledTable& english, ValueRuns runs)
    : own_(own),
      english_(english),
      ownRule_(own ? own->code : english.code),
      englishRule_(english.code),
      balanceValues_(runs == ValueRuns::isolated),
      isolateOwn_(runs == ValueRuns::isolated && writtenRightToLeft(own)),
      sources_(kTextKeyCount),
      fixed_(kTextKeyCount) {
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        Source source = Source::None;
        if (!formsOf(own_, key).empty())
            source = Source::Own;
        else if (!formsOf(&english_, key).empty())
            source = Source::English;
        sources_[i] = source;
        if (source == Source::None) {
            fixed_[i] = keyPath(key).toString();
            continue;
        }
        if (keyInfo(key).kind != TextKind::Fixed)
            continue;
        const CompiledTable& table = tableOf(source);
        const TextForm& form = formsOf(&table, key).front();
        if (form.pieceCount == 1)
            fixed_[i] = literal(table, table.pieces[form.firstPiece]);
        else
            fixed_[i] = build(table, form, {});
    }
}

QString LocaleTexts::build(const CompiledTable& table, const TextForm& form,
                           std::span<const QString> values) const {
    const std::span<const TextPiece> pieces(table.pieces + form.firstPiece, form.pieceCount);
    // Isolated, a value that reads left to right (a figure, a symbol, a Latin name, code) is one
    // run of a right-to-left text: else the text's direction carries its signs and brackets off,
    // sets two figures side by side in the wrong order, or a leading figure makes the whole line
    // read left to right.
    const bool isolate = isolateOwn_ && &table == own_;
    qsizetype length = 0;
    for (const TextPiece& piece : pieces)
        length += piece.param < 0 ? piece.length
                                  : values[static_cast<std::size_t>(piece.param)].size() + 2;
    QString text;
    text.reserve(length);
    // Where the last isolate closed: what the text holds before it is not taken in again.
    qsizetype closed = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& piece = pieces[i];
        if (piece.param < 0) {
            text.append(QStringView(table.chars + piece.offset, piece.length));
            continue;
        }
        const QString& given = values[static_cast<std::size_t>(piece.param)];
        // What a value opens closes in it, so that neither its run nor the text around it ends
        // early or never.
        const QString value = balanceValues_ ? balancedDirectionControls(given) : given;
        if (!isolate || !readsLeftToRight(value)) {
            text.append(value);
            continue;
        }
        // The Latin letters the template writes against the value ("{ticks}t", "{n}×ATR") read
        // with it, in the one run.
        const qsizetype before = leftToRightEnd(QStringView(text).mid(closed), false);
        text.insert(text.size() - before, QChar(kLeftToRightIsolate));
        text.append(value);
        if (i + 1 < pieces.size() && pieces[i + 1].param < 0) {
            const TextPiece& next = pieces[i + 1];
            const QStringView literal(table.chars + next.offset, next.length);
            const qsizetype after = leftToRightEnd(literal, true);
            text.append(literal.left(after));
            text.append(QChar(kPopIsolate));
            text.append(literal.mid(after));
            ++i;
        } else {
            text.append(QChar(kPopIsolate));
        }
        closed = text.size();
    }
    return text;
}

QString LocaleTexts::format(TextKey key, std::span<const QString> values) const {
    const Source source = this->source(key);
    if (source == Source::None)
        return fixed(key);
    if (values.size() != keyInfo(key).paramCount)
        throw std::logic_error("wrong number of values for a text");
    const CompiledTable& table = tableOf(source);
    return build(table, formsOf(&table, key).front(), values);
}

QString LocaleTexts::plural(TextKey key, PluralCount n, std::span<const QString> values) const {
    const Source source = this->source(key);
    if (source == Source::None)
        return fixed(key);
    if (values.size() != keyInfo(key).paramCount)
        throw std::logic_error("wrong number of values for a text");
    const CompiledTable& table = tableOf(source);
    const PluralRule& rule = source == Source::Own ? ownRule_ : englishRule_;
    const PluralCategory category = rule.select(n);
    const std::span<const TextForm> forms = formsOf(&table, key);
    const auto withCategory = [&](PluralCategory wanted) -> const TextForm* {
        for (const TextForm& form : forms) {
            if (form.category == wanted)
                return &form;
        }
        return nullptr;
    };
    const TextForm* chosen = withCategory(category);
    if (!chosen)
        chosen = withCategory(PluralCategory::Other);
    // A table always has the other form (the check tool makes sure); the last form is the
    // fallback of a table that was not checked.
    return build(table, chosen ? *chosen : forms.back(), values);
}

}  // namespace pm::app::i18n
