// The readers of the blobs the composition database stores. The first byte
// of an input picks the reader, the rest is the blob; a blob that reads is
// written again and turned into what its users take from it.
#include <cstdint>

#include "fuzzworld.h"
#include "intervalblob.h"

namespace {

void readIntervalBlob(const QByteArray& blob)
{
    TIntervalSet set;
    if (ReadIntervalBlob(blob, set) != TBlobRead::Read)
        return;
    TIntervalSet again;
    ReadIntervalBlob(WriteIntervalBlob(set), again);
    TPitchList pitches;
    for (int16_t root : {int16_t(0), int16_t(60), int16_t(32767), int16_t(-32768)})
        IntervalSetPitches(set, root, pitches);
}

using TBlobReader = void (*)(const QByteArray&);
// A reader added here keeps the bytes of the seeds of those before it.
const TBlobReader blobReaders[] = {readIntervalBlob};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = sizeof blobReaders / sizeof blobReaders[0];
    blobReaders[data[0] % count](kvFuzzBytes(data + 1, size - 1));
    return 0;
}
