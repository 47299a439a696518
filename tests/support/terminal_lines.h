#pragma once

// What the program would write to its terminal while it lives: the log sink is taken away, as the
// program runs without one, and every message Qt's handler gets is kept with its category.
// Categories stay as their rules have them (the program's own are off by default); `categories`
// turns them on for the capture, as QT_LOGGING_RULES would.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/log.h"

namespace pm::test {

class TerminalLines {
  public:
    struct Line {
        QString category;
        QString text;
    };

    explicit TerminalLines(const QString& rules = QString())
        : sink_(core::setLogSink({})), previous_(qInstallMessageHandler(&TerminalLines::collect)) {
        collected().clear();
        QLoggingCategory::setFilterRules(rules);
    }
    ~TerminalLines() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        core::setLogSink(std::move(sink_));
    }
    TerminalLines(const TerminalLines&) = delete;
    TerminalLines& operator=(const TerminalLines&) = delete;

    const std::vector<Line>& lines() const { return collected(); }
    // The texts of the lines in `category` ("default": those of no category of the program's).
    QStringList in(const QString& category) const {
        QStringList texts;
        for (const Line& line : collected()) {
            if (line.category == category) {
                texts.append(line.text);
            }
        }
        return texts;
    }
    // Every line as "category: text", for a failure's message.
    QString all() const {
        QStringList texts;
        for (const Line& line : collected()) {
            texts.append(line.category + QStringLiteral(": ") + line.text);
        }
        return texts.join(QStringLiteral(" | "));
    }

  private:
    static std::vector<Line>& collected() {
        static std::vector<Line> lines;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
        collected().push_back(
            {.category = QString::fromLatin1(context.category ? context.category : "default"),
             .text = text});
    }

    core::LogSink sink_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace pm::test
