// The note track's state block, read directly; what was read is saved again,
// with and without its notes, and the saved blocks read back, so that every
// value the reader let in also passes the writer.
#include <cstdint>
#include <memory>

#include "fuzzworld.h"
#include "objects/track/trackworld.h"

using namespace kvtrack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvFuzzApplication();
    tracktest::TrackWorld& world = tracktest::World();
    kvFuzzBlockRoundTrip(
        data, size, [&] { return std::make_unique<TTrackParms>(&world.Factory, kTrackTypeID, kTrackFlags); },
        {0, kSaveWithoutNotes});
    world.Controller.CreatedFor.clear();  // so that long runs stay flat
    return 0;
}
