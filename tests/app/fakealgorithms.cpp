// A stand-in algorithm library for the palette's scan: the test copies it
// into a fake "Plugins" folder under any name and lists its algorithms in the
// environment variable KVFAKE_ALGOS_<file's base name> as
// "name|group|id;name|group|id...". Built a second time without AssignMenu,
// as a library the scan must ignore.
#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <dlfcn.h>

#include "kvexport.h"

namespace {

struct Algorithm {
    QByteArray Name, Group;
    int ID = 0;
};

QList<Algorithm>& algorithms()
{
    static QList<Algorithm> list = [] {
        QList<Algorithm> result;
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&algorithms), &info) || !info.dli_fname)
            return result;
        const QByteArray base = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName().toLocal8Bit();
        for (const QByteArray& entry : qgetenv("KVFAKE_ALGOS_" + base).split(';')) {
            const QList<QByteArray> fields = entry.split('|');
            if (fields.size() == 3)
                result.append({fields[0], fields[1], fields[2].toInt()});
        }
        return result;
    }();
    return list;
}

}  // namespace

KV_EXPORT const char* EnumAlgorithms(int index)
{
    return index >= 0 && index < algorithms().size() ? algorithms()[index].Name.constData() : "";
}

KV_EXPORT int GetUniqueID(int index)
{
    return index >= 0 && index < algorithms().size() ? algorithms()[index].ID : 0;
}

#ifndef KV_FAKE_NO_ASSIGNMENU
KV_EXPORT const char* AssignMenu(int index)
{
    return index >= 0 && index < algorithms().size() ? algorithms()[index].Group.constData() : "";
}
#endif
