// KVCmpDataDB, the composition database library: its exports.
#include "kvcmpdatadb.h"

#include <QMutex>
#include <memory>
#include <new>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "chordevent.h"
#include "dblisting.h"
#include "dbconnect.h"
#include "kvmessages.h"
#include "repositoryblobs.h"
#include "repositoryform.h"
#include "theme.h"

namespace {

// A function-local static mutex is built on first use. It makes two threads that build the
// connection at the same time end up with one connection.
QMutex& connectionLock()
{
    static QMutex lock;
    return lock;
}

// Owns the process-wide connection until the process ends. Only getConnection fills it.
std::unique_ptr<TDBConnect>& processConnection()
{
    static std::unique_ptr<TDBConnect> connection;
    return connection;
}

// Builds the connection on the first call while holding the lock. If building fails, the pointer
// stays null, this returns null, and the next call tries again.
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
    // A null folder becomes an empty QString, which the connection reads as a return to the
    // default folder.
    if (TDBConnect* connection = getConnection())
        connection->SetDataFolder(folder ? QString::fromUtf8(folder) : QString());
}

TDBConnect* RepositoryConnection() { return getConnection(); }

// Returns -1 for a null table name, a missing connection, or a table that cannot be listed.
// Otherwise it returns the number of records.
int KV_ListTable(const char* table, void (*line)(void* context, const char* text), void* context)
{
    try {
        TDBConnect* connection = getConnection();
        if (!connection || !table)
            return -1;
        // Every line is gathered before any is passed on, so on failure the callback is never
        // called.
        QStringList lines;
        QString error;
        if (!ListTable(*connection, QString::fromUtf8(table), lines, error)) {
            // A file that cannot be used has been said once already, when
            // the start found it: the connection says each text once.
            connection->ReportError(error);
            return -1;
        }
        // With a null callback the records are still counted and the count is returned.
        if (line)
            for (const QString& text : lines)
                line(context, text.toUtf8().constData());
        return int(lines.size());
    } catch (...) {
        return -1;  // no exception leaves the library
    }
}

// Marks the note tracks, in the order CollectParameters gives them, that the positions name. For
// example, with 3 tracks and positions {0, 2}, checked becomes {true, false, true}. A position
// named twice just marks its track again.
int KV_StoreTheme(TAbstrMusicObject* root, int start, int end, const int* positions, int count)
{
    try {
        if (!root || !getConnection())
            return 0;
        TParametersVector tracks;
        root->CollectParameters(tracks, obfNoteTrack);
        std::vector<bool> checked(tracks.size(), false);
        // If count is 0 or less, no track is checked. If positions is null and count is positive,
        // every position reads as -1, so the first one is reported and -1 is returned.
        for (int i = 0; i < count; ++i) {
            const int position = positions ? positions[i] : -1;
            if (position < 0 || position >= int(tracks.size())) {
                kvShowMessage(QStringLiteral("There is no note track at position %1 (the composition has %2)")
                                  .arg(position)
                                  .arg(tracks.size()));
                return -1;
            }
            checked[size_t(position)] = true;
        }
        QByteArray data = BuildThemeData(root, tracks, checked, start, end);
        return getConnection()->PickTheme(&data);
    } catch (...) {
        return 0;  // no exception leaves the library
    }
}

// parsed is declared outside the try so that the catch can free any events already made.
int KV_SaveProgressionText(TAbstrFactory* factory, TAbstrParameters* track, const char* chords)
{
    TChordEventList parsed;
    try {
        TDBConnect* connection = getConnection();
        if (!connection)
            return 0;
        QString error;
        // A null text is read as empty. Empty text parses to no chords, and an empty progression
        // is still passed on for saving.
        if (!ParseChordsText(QString::fromUtf8(chords ? chords : ""), parsed, error)) {
            kvShowMessage(error);
            return -1;
        }
        TAbstrMusicObject* owner = track ? track->GetOwner() : nullptr;
        const int id = connection->SaveProgression(factory, track, &parsed, owner ? owner->GetName() : QString());
        // The parsed events are freed here once SaveProgression has returned.
        for (TCEChordEvent* chord : parsed)
            kvFreeEvent(chord);
        return id;
    } catch (...) {
        for (TCEChordEvent* chord : parsed)
            kvFreeEvent(chord);
        return 0;  // no exception leaves the library
    }
}
