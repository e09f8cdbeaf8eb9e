// KVCmpDataDB, the composition database library: its exports.
#include "kvcmpdatadb.h"

#include <QMutex>
#include <memory>
#include <new>

#include "dbconnect.h"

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
