// The exports of the MIDI device module: its type id and the one device
// manager of the process.
#include "abstrfactory.h"
#include "kvexport.h"
#include "mididevicemanager.h"

KV_EXPORT int GetUniqueID()
{
    return kvMidiDeviceID;
}

KV_EXPORT TAbstrIODeviceManager* CreateIODevice(TAbstrFactory* factory)
{
    try {
        // Built on the first call and never freed; later calls get the same.
        static TMidiDeviceManager* manager = new TMidiDeviceManager(factory);
        return manager;
    } catch (...) {
        return nullptr;
    }
}
