/*
 * Keeps one operation per index in a fixed array, made on first request. The first successful
 * request registers releaseForms as a Qt post routine, so the forms are freed while the
 * application still exists. KVReleaseEditObjects unregisters that routine, deletes the operations
 * in reverse index order, then releases the shared clipboard.
 */
#include "kveditobjects.h"

#include <QCoreApplication>
#include <array>

#include "kvalgopaste.h"
#include "kvoperations.h"

namespace {

constexpr int kOperationCount = 7;
// Every slot is null until it is requested; indexes 1 and 2 each get their own CNull.
std::array<TKVAbstrEditor*, kOperationCount> operations{};
bool formsReleasedWithApplication = false;

// The module usually goes at the end of the process, after the
// application: the operations' forms are freed while it still exists.
void releaseForms()
{
    for (TKVAbstrEditor* operation : operations)
        if (operation)
            operation->ReleaseForm();
}

TKVAbstrEditor* make(TAbstrUndoBuffer* undo, TAbstrFactory* factory, int index)
{
    switch (index) {
    case 0: return new CUndo(undo, factory);
    case 1:
    case 2: return new CNull(undo, factory);
    case 3: return new CCopy(undo, factory);
    case 4: return new CCut(undo, factory);
    case 5: return new CPaste(undo, factory);
    case 6: return new CAlgoPaste(undo, factory);
    default: return nullptr;
    }
}

}  // namespace

TAbstrEditor* KVCreateEditObject(TAbstrUndoBuffer* undo, TAbstrFactory* factory, int index) noexcept
{
    if (index < 0 || index >= kOperationCount)
        return nullptr;
    try {
        // A reference into the array, so a newly made operation is stored in place.
        TKVAbstrEditor*& slot = operations[size_t(index)];
        if (!slot)
            slot = make(undo, factory, index);
        if (!formsReleasedWithApplication) {
            // Registered once, however many slots are filled.
            qAddPostRoutine(&releaseForms);
            formsReleasedWithApplication = true;
        }
        return slot;
    } catch (...) {
        return nullptr;
    }
}

void KVReleaseEditObjects() noexcept
{
    if (formsReleasedWithApplication) {
        // Unregistered first, so Qt never calls releaseForms on operations already deleted.
        qRemovePostRoutine(&releaseForms);
        formsReleasedWithApplication = false;
    }
    for (int i = kOperationCount - 1; i >= 0; --i) {
        try {
            delete operations[size_t(i)];
        } catch (...) {
        }
        operations[size_t(i)] = nullptr;
    }
    TKVAbstrEditor::ReleaseShared();
}
