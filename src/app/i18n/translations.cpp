/*
 * Serves texts by dotted key and gathers the study texts into a map. A lookup resolves the path to
 * a key and pairs it with the tree's own texts; the resulting value checks the arguments against
 * the key's parameters before a sentence is built. The study map is filled in one pass that relies
 * on related keys standing next to each other.
 */
#include "app/i18n/translations.h"

#include "app/i18n/text_errors.h"

#include <QStringList>

namespace pm::app::i18n {

namespace {

std::string keyText(TextKey key) {
    return keyPath(key).toString().toStdString();
}

}  // namespace

const CompiledTable* builtInTable(AppLocale locale) {
    // The Latin-1 bytes are a temporary that lives until the end of this statement, long enough
    // for the lookup.
    return generated::builtInTable(languageTag(locale).toLatin1().constData());
}

const CompiledTable& englishTable() {
    static const CompiledTable* const table = generated::builtInTable("en");
    return *table;
}

const QString& TextValue::text() const {
    if (isFunction())
        throw TextArgumentError("the text of " + keyText(key_) + " takes arguments");
    return texts_->fixed(key_);
}

// Sorts the arguments into parameter order, whatever order the caller used. With parameters "name"
// and "n" listed in that order, the arguments n = 3, name = "x" give the values "x", "3" and the
// count 3.
QString TextValue::call(std::span<const NamedArg> args) const {
    const std::span<const ParamInfo> params = parameters();
    if (!isFunction()) {
        if (!args.empty())
            throw TextArgumentError("the text of " + keyText(key_) + " takes no arguments");
        return texts_->fixed(key_);
    }
    // One slot per parameter; null means not given yet, which is how both repeated and missing
    // arguments are noticed.
    std::vector<const AnyArg*> byParam(params.size(), nullptr);
    for (const NamedArg& arg : args) {
        std::size_t i = 0;
        while (i < params.size() && params[i].view() != arg.name)
            ++i;
        if (i == params.size())
            throw TextArgumentError(keyText(key_) + " has no parameter " +
                                    arg.name.toString().toStdString());
        if (byParam[i])
            throw TextArgumentError(keyText(key_) + ": the argument " +
                                    arg.name.toString().toStdString() + " is given twice");
        byParam[i] = &arg.value;
    }
    std::vector<QString> values;
    values.reserve(params.size());
    const AnyArg* count = nullptr;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!byParam[i])
            throw TextArgumentError(keyText(key_) + " needs the argument " +
                                    params[i].view().toString().toStdString());
        values.push_back(byParam[i]->text());
        // The count goes into the values as text and is also kept as a number to choose the plural
        // form. If n was given as a text, count() throws below.
        if (params[i].view() == u"n")
            count = byParam[i];
    }
    if (kind() == TextKind::Plural)
        return texts_->plural(key_, count->count(), values);
    return texts_->format(key_, values);
}

// The pointer leads into this map, so keep the map in a variable: one taken from the temporary
// result of studies() would dangle.
const StudyTexts* StudyTextMap::find(QStringView id) const {
    for (const auto& [studyId, texts] : studies) {
        if (studyId == id)
            return &texts;
    }
    return nullptr;
}

// The owner is the first base, so the texts exist before the tree base receives their address.
Translations::Translations(AppLocale locale, const CompiledTable* table, ValueRuns runs)
    : TextsOwner{std::make_unique<const LocaleTexts>(table, englishTable(), runs)},
      TranslationTree(ownedTexts.get()),
      meta_{locale} {}

Translations::Translations() : Translations(AppLocale::en, &englishTable()) {}

std::optional<TextValue> Translations::operator[](QStringView key) const {
    const std::optional<TextKey> found = findKey(key);
    if (!found)
        return std::nullopt;
    return TextValue(ownedTexts.get(), *found);
}

StudyTextMap Translations::studies() const {
    // Keys: studies.<id>.name | .short | .inputs.<k> | .plots.<k> | .bands.<k> |
    // .choices.<input>.<value>, and studies.sources.<k>. A choice value may hold dots of its
    // own, so everything after the input key is the value.
    StudyTextMap map;
    const OrderedTexts all = ownedTexts->mapTexts(kStudiesFirst, kStudiesEnd);
    for (const auto& [path, text] : all) {
        const qsizetype dot = path.indexOf(u'.');
        if (dot < 0)
            continue;
        // For "rsi.inputs.length" the id is "rsi", the section "inputs" and the name "length".
        const QString id = path.left(dot);
        const QStringView rest = QStringView(path).mid(dot + 1);
        if (id == u"sources") {
            map.sources.append(rest.toString(), text);
            continue;
        }
        // Only the last study is compared, so a study's keys must be adjacent. A study split in
        // two would get two entries, and find() would return just the first.
        if (map.studies.empty() || map.studies.back().first != id)
            map.studies.emplace_back(id, StudyTexts{});
        StudyTexts& study = map.studies.back().second;
        const qsizetype sectionEnd = rest.indexOf(u'.');
        const QStringView section = sectionEnd < 0 ? rest : rest.left(sectionEnd);
        const QStringView name = sectionEnd < 0 ? QStringView() : rest.mid(sectionEnd + 1);
        if (section == u"name") {
            study.name = text;
        } else if (section == u"short") {
            study.shortName = text;
        } else if (section == u"inputs") {
            study.inputs.append(name.toString(), text);
        } else if (section == u"plots") {
            study.plots.append(name.toString(), text);
        } else if (section == u"bands") {
            study.bands.append(name.toString(), text);
        } else if (section == u"choices") {
            // Cuts at the first dot only: "mode.a.b" is the value "a.b" of the input "mode".
            const qsizetype inputEnd = name.indexOf(u'.');
            const QString input = name.left(inputEnd).toString();
            if (study.choices.empty() || study.choices.back().first != input)
                study.choices.emplace_back(input, OrderedTexts{});
            study.choices.back().second.append(name.mid(inputEnd + 1).toString(), text);
        }
    }
    return map;
}

}  // namespace pm::app::i18n
