// The undo buffer: undo records of event ranges per composition, the
// "UndoBuffer" service.
#pragma once

#include <QByteArray>
#include <QString>

#include "kvexport.h"

class TAbstrMusicObject;

class KV_API TAbstrUndoBuffer {
public:
    virtual bool CanUndo(TAbstrMusicObject* object) = 0;
    virtual bool CanRedo(TAbstrMusicObject* object) = 0;
    virtual int Clear() = 0;
    virtual int ClearFor(TAbstrMusicObject* object) = 0;
    virtual int AddUndo(const QString& description, TAbstrMusicObject* object, int start, int end) = 0;
    virtual int Undo(TAbstrMusicObject* object) = 0;
    virtual int Redo(TAbstrMusicObject* object) = 0;
    virtual int Reserved() = 0;
    // A record of one object's own events, not those of the objects under
    // it: what an edit of that object's events alone (a drag on the time
    // line) can change. 0, and no record, when the object's events cannot
    // be restored.
    virtual int AddObjectUndo(const QString& description, TAbstrMusicObject* object) = 0;
    // An editor has changed the object, whose state block was `before`:
    // when a record of the composition still holds the object, the change
    // becomes a record of its own, so taking that older record back never
    // takes this later change with it. 0, and no record, otherwise. Changes
    // one after another from one `source` (an editor session's number,
    // never given twice) join its record while nothing else has been
    // recorded since; source 0 joins none. Only a record that would
    // restore the object counts as holding it: one that merely lists it (a
    // run's, for a kind whose events it cannot copy) does not.
    virtual int AddEditUndo(const QString& description, TAbstrMusicObject* object, const QByteArray& before,
                            quint64 source) = 0;
    virtual ~TAbstrUndoBuffer() = default;
};
