#include "helplink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

namespace {

QMutex openerLock;
std::function<bool(const QString&)> opener;

bool openPage(const QString& page)
{
    QMutexLocker lock(&openerLock);
    if (opener)
        return opener(page);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

QString programFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

}  // namespace

QString KVHelpPageFor(const QString& folder, const QString& reference)
{
    QString ref = reference.trimmed();
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // References are given relative to the program, sometimes with its folder in front.
    const QString root = QDir(folder).absolutePath();
    if (ref.startsWith(root + QLatin1Char('/')))
        ref = ref.mid(root.size() + 1);

    QString page;
    const int sep = ref.indexOf(QLatin1String("::"));
    if (sep >= 0) {
        QString book = ref.left(sep);
        if (book.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive))
            book.chop(4);
        QString topic = ref.mid(sep + 2);
        while (topic.startsWith(QLatin1Char('/')))
            topic.remove(0, 1);
        page = book + QLatin1Char('/') + (topic.isEmpty() ? QStringLiteral("index.htm") : topic);
    } else if (ref.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)) {
        page = ref.left(ref.size() - 4) + QStringLiteral("/index.htm");
    } else {
        page = ref;
    }

    const QString full = QDir::cleanPath(root + QLatin1Char('/') + page);
    if (!full.startsWith(root + QLatin1Char('/')))
        return QString();  // a reference must not leave the program's folder
    return QFileInfo(full).isFile() ? full : QString();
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
            QString ref = QString::fromLocal8Bit(file);
            // Context numbers have no map of their own here: the book's first page stands for them.
            if (command == HH_HELP_CONTEXT) {
                const int sep = ref.indexOf(QLatin1String("::"));
                if (sep >= 0)
                    ref = ref.left(sep);
            }
            const QString page = KVHelpPageFor(programFolder(), ref);
            return !page.isEmpty() && openPage(page) ? 1 : 0;
        }
        default:
            (void)data;
            return 0;
        }
    } catch (...) {
        return 0;
    }
}
