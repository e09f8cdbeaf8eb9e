// What Qt writes about its own misuse (a modal dialog entered while it runs,
// for one) is only a line on stderr; a test keeps the lines written while
// one of these lives, which still go where they went before.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QtWarnings {
public:
    QtWarnings()
    {
        Seen().clear();
        Previous() = qInstallMessageHandler(&Record);
    }
    ~QtWarnings() { qInstallMessageHandler(Previous()); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    // The lines that contain the text.
    static QStringList Containing(const QString& text) { return Seen().filter(text); }

private:
    static QStringList& Seen()
    {
        static QStringList seen;
        return seen;
    }
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        Seen() << text;
        if (Previous())
            Previous()(type, context, text);
    }
};
