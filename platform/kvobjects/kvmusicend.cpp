/*
 * Takes the greatest event end among the parameter objects collected under root, skipping those
 * whose type flags meet skipFlags.
 */
#include "kvmusicend.h"

#include <algorithm>
#include <memory>

#include "abstrmusicobject.h"
#include "meiterator.h"

int64_t kvMusicEnd(TAbstrMusicObject* root, int skipFlags)
{
    if (!root)
        return 0;
    TParametersVector all;
    root->CollectParameters(all, 0);
    int64_t end = 0;
    for (TAbstrParameters* parms : all) {
        if (!parms || (parms->GetParmTypeFlags() & skipFlags))
            continue;
        std::unique_ptr<TMEIterator> events(parms->GetTMEventEnumerator());
        if (!events)
            continue;
        for (TMEvent* e = events->First(); e; e = events->Next())
            end = std::max(end, int64_t(e->Time) + std::max(1, e->Duration));
    }
    return end;
}
