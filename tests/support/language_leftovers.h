#pragma once

// Finds the English a window still shows after a change of language: every visible widget's
// text, tooltip and accessible name (and the names of its painted, accessible parts) that is an
// English text of the tables and no text of the language shown. A text the two languages share
// ("OK", "Name"), a number, a symbol, or a text of the language shown that happens to read as an
// English one is not a finding; neither is outside text the test names (contract names, handles),
// which is the same in every language.

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/i18n/app_locale.h"
#include "app/i18n/compiled_table.h"
#include "app/i18n/text_schema.h"
#include "app/i18n/translations.h"

namespace pm::test {

class LanguageLeftovers {
  public:
    struct Finding {
        QString where;  // the widget's path of object names and classes
        QString what;   // "text", "tooltip", "accessible name", ...
        QString text;
        QString key;  // the English text's key

        std::string describe() const {
            return (where + QStringLiteral(" ") + what + QStringLiteral(": \"") + text +
                    QStringLiteral("\" (") + key + QStringLiteral(")"))
                .toStdString();
        }
    };

    explicit LanguageLeftovers(app::i18n::AppLocale shown) {
        const app::i18n::CompiledTable& english = app::i18n::englishTable();
        const app::i18n::CompiledTable* own = app::i18n::builtInTable(shown);
        for (std::size_t key = 0; key < app::i18n::kTextKeyCount; ++key) {
            const auto textKey = static_cast<app::i18n::TextKey>(key);
            const QString path = app::i18n::keyPath(textKey).toString();
            const bool translated = own != nullptr && own->keyForms[key] != own->keyForms[key + 1];
            // A key the language lacks shows its English text: that is the table's gap, not the
            // view's.
            addForms(translated ? *own : english, key, path, shownFixed_, shownPatterns_, 2);
            addForms(english, key, path, englishFixed_, englishPatterns_, 0);
        }
    }

    // Texts from outside the tables that read the same in every language.
    void allow(const QString& text) { outside_.insert(text); }

    // The key of the English text `text` is, when it is no text of the language shown.
    std::optional<QString> englishKeyOf(const QString& text) const {
        const QString sample = text.trimmed();
        if (sample.isEmpty() || outside_.contains(sample) || shownFixed_.contains(sample) ||
            matchesAny(shownPatterns_, sample)) {
            return std::nullopt;
        }
        if (const auto fixed = englishFixed_.constFind(sample); fixed != englishFixed_.constEnd()) {
            return fixed.value();
        }
        for (const Pattern& pattern : englishPatterns_) {
            if (pattern.matches(sample)) {
                return pattern.key;
            }
        }
        return std::nullopt;
    }

    // Every English text the visible widgets under `root` show.
    std::vector<Finding> in(QWidget& root) const {
        std::vector<Finding> found;
        std::vector<QWidget*> widgets{&root};
        for (QWidget* child : root.findChildren<QWidget*>()) {
            widgets.push_back(child);
        }
        for (QWidget* widget : widgets) {
            if (!widget->isVisible()) {
                continue;
            }
            for (const auto& [what, text] : textsOf(*widget)) {
                check(found, *widget, what, text);
            }
        }
        return found;
    }

  private:
    struct Pattern {
        QString key;
        QString longest;  // the longest literal run: a cheap first test
        QRegularExpression expression;

        bool matches(const QString& text) const {
            return text.contains(longest) && expression.match(text).hasMatch();
        }
    };

    static int letters(const QString& text) {
        int count = 0;
        for (const QChar c : text) {
            count += c.isLetter() ? 1 : 0;
        }
        return count;
    }

    // The key's forms in `table`: fixed texts by text, parametrised ones as patterns whose literal
    // runs hold at least `minLetters` + 2 letters (a pattern of bare parameters matches anything).
    static void addForms(const app::i18n::CompiledTable& table, std::size_t key,
                         const QString& path, QHash<QString, QString>& fixed,
                         std::vector<Pattern>& patterns, int patternSlack) {
        for (std::uint32_t f = table.keyForms[key]; f < table.keyForms[key + 1]; ++f) {
            const app::i18n::TextForm& form = table.forms[f];
            QString literal;
            QString regex;
            QString longest;
            bool hasParam = false;
            for (std::uint16_t p = 0; p < form.pieceCount; ++p) {
                const app::i18n::TextPiece& piece = table.pieces[form.firstPiece + p];
                if (piece.param >= 0) {
                    hasParam = true;
                    regex += QStringLiteral("(.+?)");
                    continue;
                }
                const QString run = QString::fromUtf16(table.chars + piece.offset, piece.length);
                literal += run;
                regex += QRegularExpression::escape(run);
                longest = run.size() > longest.size() ? run : longest;
            }
            if (!hasParam) {
                const QString text = literal.trimmed();
                if (letters(text) >= 2 && !fixed.contains(text)) {
                    fixed.insert(text, path);
                }
                continue;
            }
            if (letters(literal) >= 4 - patternSlack) {
                patterns.push_back(
                    {path, longest,
                     QRegularExpression(QStringLiteral("^") + regex.trimmed() + QStringLiteral("$"),
                                        QRegularExpression::DotMatchesEverythingOption)});
            }
        }
    }

    static bool matchesAny(const std::vector<Pattern>& patterns, const QString& text) {
        for (const Pattern& pattern : patterns) {
            if (pattern.matches(text)) {
                return true;
            }
        }
        return false;
    }

    static QString plain(const QString& text, Qt::TextFormat format) {
        if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
            return QTextDocumentFragment::fromHtml(text).toPlainText();
        }
        return text;
    }

    static std::vector<std::pair<QString, QString>> textsOf(QWidget& widget) {
        std::vector<std::pair<QString, QString>> texts;
        const auto add = [&](const char* what, const QString& text) {
            if (!text.trimmed().isEmpty()) {
                texts.emplace_back(QString::fromLatin1(what), text);
            }
        };
        add("tooltip", plain(widget.toolTip(), Qt::AutoText));
        add("accessible name", widget.accessibleName());
        add("accessible description", widget.accessibleDescription());
        if (widget.isWindow()) {
            add("window title", widget.windowTitle());
        }
        if (auto* label = qobject_cast<QLabel*>(&widget)) {
            add("text", plain(label->text(), label->textFormat()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
            add("text", QString(button->text()).remove(QLatin1Char('&')));
        } else if (auto* field = qobject_cast<QLineEdit*>(&widget)) {
            add("placeholder", field->placeholderText());
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(&widget)) {
            add("placeholder", edit->placeholderText());
        } else if (auto* rich = qobject_cast<QTextEdit*>(&widget)) {
            add("placeholder", rich->placeholderText());
        } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                add("item", combo->itemText(i));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
            add("title", group->title());
        } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add("tab", QString(tabs->tabText(i)).remove(QLatin1Char('&')));
                add("tab tooltip", tabs->tabToolTip(i));
            }
        }
        // Painted parts that tell assistive tools their names (tabs of a painted strip).
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget)) {
            for (int i = 0; i < accessible->childCount(); ++i) {
                QAccessibleInterface* part = accessible->child(i);
                if (part == nullptr || part->object() != nullptr || part->state().invisible) {
                    continue;
                }
                add("painted part", part->text(QAccessible::Name));
                add("painted part's description", part->text(QAccessible::Description));
            }
        }
        return texts;
    }

    static QString pathOf(const QWidget& widget) {
        QStringList names;
        for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
            names.prepend(at->objectName().isEmpty()
                              ? QString::fromLatin1(at->metaObject()->className())
                              : at->objectName());
        }
        return names.join(QLatin1Char('/'));
    }

    void check(std::vector<Finding>& found, const QWidget& widget, const QString& what,
               const QString& text) const {
        // The whole text, and its lines and parts where a view joins several texts, and what
        // comes before a number (a label and its count or value: "Positions 2").
        QStringList samples{text};
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            samples.append(line);
            samples.append(line.split(QStringLiteral(", "), Qt::SkipEmptyParts));
            samples.append(line.split(QStringLiteral(" · "), Qt::SkipEmptyParts));
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (line.at(i).isDigit()) {
                    samples.append(line.left(i));
                    break;
                }
            }
        }
        samples.removeDuplicates();
        for (const QString& sample : samples) {
            if (const std::optional<QString> key = englishKeyOf(sample)) {
                found.push_back({pathOf(widget), what, sample.trimmed(), *key});
                return;
            }
        }
    }

    QHash<QString, QString> englishFixed_;
    std::vector<Pattern> englishPatterns_;
    QHash<QString, QString> shownFixed_;
    std::vector<Pattern> shownPatterns_;
    QSet<QString> outside_;
};

}  // namespace pm::test
