// KVCmpDataDB, the composition database library: its exports.
#include "kvcmpdatadb.h"

#include <QMutex>
#include <memory>
#include <new>

#include "dblisting.h"
#include "dbconnect.h"
#include "kvmessages.h"
#include "repositoryform.h"

namespace {

QMutex& connectionLock()
{
    static QMutex lock;
    return lock;
}

std::unique_ptr<TDBConnect>& processConnection()
{
    static std::unique_ptr<TDBConnect> connection;
    return connection;
}

TDBConnect* getConnection()
{
    QMutexLocker lock(&connectionLock());
    std::unique_ptr<TDBConnect>& connection = processConnection();
    if (!connection) {
        try {
            connection = std::make_unique<TDBConnect>();
        } catch (...) {
            return nullptr;  // no exception leaves the library; the next call tries again
        }
    }
    return connection.get();
}

}  // namespace

TAbstrDBConnect* KV_GetDBConnect() { return getConnection(); }

void KV_SetDataFolder(const char* folder)
{
    if (TDBConnect* connection = getConnection())
        connection->SetDataFolder(folder ? QString::fromUtf8(folder) : QString());
}

TDBConnect* RepositoryConnection() { return getConnection(); }

int KV_ListTable(const char* table, void (*line)(void* context, const char* text), void* context)
{
    try {
        TDBConnect* connection = getConnection();
        if (!connection || !table)
            return -1;
        QStringList lines;
        QString error;
        if (!ListTable(*connection, QString::fromUtf8(table), lines, error)) {
            kvShowMessage(error);
            return -1;
        }
        if (line)
            for (const QString& text : lines)
                line(context, text.toUtf8().constData());
        return int(lines.size());
    } catch (...) {
        return -1;  // no exception leaves the library
    }
}
