/*
 * Keeps cursors by number in one mutex-guarded map for the whole process; setting a number again
 * replaces its cursor.
 */
#include "kvcursors.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex cursorLock;
QHash<int, QCursor>& screenCursors()
{
    // Built on its first use.
    static QHash<int, QCursor> cursors;
    return cursors;
}
}  // namespace

void kvSetScreenCursor(int index, const QCursor& cursor)
{
    QMutexLocker lock(&cursorLock);
    screenCursors().insert(index, cursor);
}

QCursor kvScreenCursor(int index)
{
    QMutexLocker lock(&cursorLock);
    return screenCursors().value(index, QCursor(Qt::ArrowCursor));
}
