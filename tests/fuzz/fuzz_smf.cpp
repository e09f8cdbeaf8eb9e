// The standard MIDI file reader; every track it gives is handed to a note
// track as the MIDI filer hands it (the events, then a count of 0 that ends
// the import), so the track's import of odd events is reached as well.
#include <cstdint>
#include <memory>

#include "fuzzworld.h"
#include "objects/track/trackworld.h"
#include "smffile.h"

using namespace kvtrack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvFuzzApplication();
    tracktest::TrackWorld& world = tracktest::World();
    SmfFile file;
    try {
        file = ReadSmf(kvFuzzBytes(data, size));
    } catch (const EMidiFileError&) {
        return 0;
    }
    for (SmfTrack& source : file.Tracks) {
        auto track = std::make_unique<TTrackParms>(&world.Factory, kTrackTypeID, kTrackFlags);
        const int count = int(source.Events.size());
        track->MidiToData(source.Events.data(), count);
        if (count > 0)
            track->MidiToData(source.Events.data(), 0);
    }
    world.Controller.CreatedFor.clear();  // so that long runs stay flat
    return 0;
}
