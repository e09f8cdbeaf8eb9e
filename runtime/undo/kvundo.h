// The undo buffer: before a composing run or an edit changes a time range,
// the caller records copies of the events of that range of every parameter
// object under the changed object; Undo puts the newest record of the
// composition back. At most five records per composition, memory only.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "abstrparameters.h"
#include "abstrundobuffer.h"

class TAbstrMusicObject;

struct ParmUndoData {
    TAbstrParameters* Object = nullptr;  // not owned
    TMEventVector Events;                // copies, owned
    // The object's state block, for a kind that hands out no copies of its
    // events (the algorithms): restored in place of the range.
    QByteArray State;
    ~ParmUndoData();
};

struct UndoEvent {
    TAbstrMusicObject* Root = nullptr;  // only compared, never dereferenced
    QString Description;
    int Start = 0;
    int End = 0;
    std::vector<ParmUndoData*> Objects;  // owned
    quint64 Source = 0;                  // the editor session whose changes it holds; 0: none
    ~UndoEvent();
};

class TKVUndoBuffer : public TAbstrUndoBuffer {
public:
    static constexpr int MaxRecordsPerComposition = 5;

    TKVUndoBuffer() = default;
    ~TKVUndoBuffer() override;

    bool CanUndo(TAbstrMusicObject* object) override;
    bool CanRedo(TAbstrMusicObject* object) override;
    int Clear() override;
    int ClearFor(TAbstrMusicObject* object) override;
    int AddUndo(const QString& description, TAbstrMusicObject* object, int start, int end) override;
    int Undo(TAbstrMusicObject* object) override;
    int Redo(TAbstrMusicObject* object) override;
    int Reserved() override;
    int AddObjectUndo(const QString& description, TAbstrMusicObject* object) override;
    int AddEditUndo(const QString& description, TAbstrMusicObject* object, const QByteArray& before,
                    quint64 source) override;

private:
    UndoEvent* NewRecord(const QString& description, TAbstrMusicObject* root, int start, int end);
    void Keep(UndoEvent* entry);

    std::vector<UndoEvent*> UndoList;
    std::vector<UndoEvent*> RedoList;  // nothing adds to it: there is no redo
};
