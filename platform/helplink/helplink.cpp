#include "helplink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTextStream>
#include <QUrl>

#include "kvmessages.h"
#include "kvprogramfiles.h"

namespace {

QMutex openerLock;
std::function<bool(const QString&)> opener;

bool handOn(const QString& page)
{
    QMutexLocker lock(&openerLock);
    if (opener)
        return opener(page);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

// A system with no browser to hand the page to would show nothing at all
// (a line on the console at most): the user is told, with the page's file,
// which can be opened by hand.
bool openPage(const QString& page)
{
    bool opened = false;
    try {
        opened = handOn(page);
    } catch (...) {
    }
    if (!opened)
        kvShowMessage(QStringLiteral("The help page cannot be shown: no web browser was found to open it.\n\n%1")
                          .arg(QDir::toNativeSeparators(page)));
    return opened;
}

QMutex folderLock;
QString folderOverride;

// The page a reference names below the program, relative to it ("Help/Korvane5/Rhythm.htm"),
// and the book's folder ("Help/Korvane5").
struct TPageRef {
    QString Page;
    QString Book;
};

TPageRef pageRefOf(const QString& root, const QString& reference)
{
    QString ref = reference.trimmed();
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // References are given relative to the program, sometimes with its folder in front.
    if (ref.startsWith(root + QLatin1Char('/')))
        ref = ref.mid(root.size() + 1);

    const int sep = ref.indexOf(QLatin1String("::"));
    if (sep >= 0) {
        QString book = ref.left(sep);
        if (book.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive))
            book.chop(4);
        QString topic = ref.mid(sep + 2);
        while (topic.startsWith(QLatin1Char('/')))
            topic.remove(0, 1);
        return {book + QLatin1Char('/') + (topic.isEmpty() ? QStringLiteral("index.htm") : topic), book};
    }
    if (ref.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)) {
        const QString book = ref.left(ref.size() - 4);
        return {book + QStringLiteral("/index.htm"), book};
    }
    return {ref, QString()};
}

// The file below the program, matched without regard to case; empty when
// there is none or the path would leave the program's folder.
QString existingBelow(const QString& root, const QString& relative)
{
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (!full.startsWith(root + QLatin1Char('/')))
        return QString();
    return KVFindProgramFile(root, full.mid(root.size() + 1));
}

// The page the book's context table gives a number; empty when it gives none.
QString contextTopic(const QString& table, int context)
{
    QFile file(table);
    if (table.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    // A table is a few dozen lines; the bound keeps a damaged one from being read for ever.
    for (int line = 0; line < 10000 && !in.atEnd(); ++line) {
        const QString text = in.readLine().trimmed();
        const int eq = text.indexOf(QLatin1Char('='));
        bool ok = false;
        if (eq > 0 && text.left(eq).trimmed().toInt(&ok) == context && ok)
            return text.mid(eq + 1).trimmed();
    }
    return QString();
}

}  // namespace

QString KVHelpProgramFolder()
{
    {
        QMutexLocker lock(&folderLock);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void KVHelpSetProgramFolder(const QString& folder)
{
    QMutexLocker lock(&folderLock);
    folderOverride = folder;
}

QString KVHelpPageFor(const QString& folder, const QString& reference)
{
    const QString root = QDir(folder).absolutePath();
    return existingBelow(root, pageRefOf(root, reference).Page);
}

QString KVHelpContextPageFor(const QString& folder, const QString& reference, int context)
{
    const QString root = QDir(folder).absolutePath();
    const TPageRef ref = pageRefOf(root, reference);
    if (ref.Book.isEmpty())
        return QString();
    const QString topic = contextTopic(existingBelow(root, ref.Book + QStringLiteral("/contexts.txt")), context);
    if (!topic.isEmpty() && !topic.contains(QLatin1Char('/')) && !topic.contains(QLatin1Char('\\'))) {
        const QString page = existingBelow(root, ref.Book + QLatin1Char('/') + topic);
        if (!page.isEmpty())
            return page;
    }
    return existingBelow(root, ref.Book + QStringLiteral("/index.htm"));
}

void KVHelpSetOpener(std::function<bool(const QString&)> fn)
{
    QMutexLocker lock(&openerLock);
    opener = std::move(fn);
}

intptr_t HTMLHELP(QWidget*, const char* file, int command, intptr_t data)
{
    try {
        switch (command) {
        case HH_INITIALIZE:
        case HH_UNINITIALIZE:
            return 1;
        case HH_DISPLAY_TOPIC:
        case HH_HELP_CONTEXT: {
            if (!file)
                return 0;
            const QString ref = QString::fromLocal8Bit(file);
            const QString page = command == HH_HELP_CONTEXT
                                     ? KVHelpContextPageFor(KVHelpProgramFolder(), ref, int(data))
                                     : KVHelpPageFor(KVHelpProgramFolder(), ref);
            return !page.isEmpty() && openPage(page) ? 1 : 0;
        }
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}
