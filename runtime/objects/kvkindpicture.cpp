#include "kvkindpicture.h"

#include <QHash>
#include <mutex>

QImage kvKindPicture(const QString& resource)
{
    // Objects are made on the main thread and, by clones during a run, on
    // the worker: the cache is shared under its own lock. A resource that
    // does not decode is not remembered: its module may register it later.
    static std::mutex lock;
    static QHash<QString, QImage> decoded;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = decoded.constFind(resource);
    if (found != decoded.constEnd())
        return found.value();
    QImage picture(resource);
    if (!picture.isNull())
        decoded.insert(resource, picture);
    return picture;
}
