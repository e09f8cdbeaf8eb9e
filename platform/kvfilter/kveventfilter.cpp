#include "kveventfilter.h"

#include "abstrfactory.h"
#include "abstrparameters.h"
#include "kvexport.h"

void TKVEventFilter::PrepareTrack(TAbstrParameters* track)
{
    if (track && (track->GetParmTypeFlags() & obfNoteTrack))
        ++Prepared;
}

// The getter the program calls once at start; the filter registers itself
// with the factory as the service "EventFilter".
KV_EXPORT TAbstrEventFilter* KV_GetEditFilter(TAbstrFactory* factory)
{
    try {
        static TKVEventFilter filter;
        static bool registered = false;
        if (!registered && factory) {
            factory->RegisterService(QStringLiteral("EventFilter"), static_cast<TAbstrEventFilter*>(&filter));
            registered = true;
        }
        return &filter;
    } catch (...) {
        return nullptr;
    }
}
