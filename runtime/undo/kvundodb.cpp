// KVUndoDB: the runtime library of the process-wide undo buffer, loaded by
// name from the "Editors" folder.
#include "abstrfactory.h"
#include "kvexport.h"
#include "kvundo.h"

KV_EXPORT TAbstrUndoBuffer* KV_GetUndoBuffer(TAbstrFactory* factory)
{
    try {
        static TKVUndoBuffer* buffer = nullptr;
        if (!buffer) {
            static TKVUndoBuffer theBuffer;
            buffer = &theBuffer;
            // Registering makes the factory load the edit operations.
            if (factory)
                factory->RegisterService(QStringLiteral("UndoBuffer"), static_cast<TAbstrUndoBuffer*>(buffer));
        }
        return buffer;
    } catch (...) {
        return nullptr;
    }
}
