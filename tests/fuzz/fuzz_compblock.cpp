// The composition's state block, read directly; what was read is saved again
// and the saved block read back, so that every value the reader let in also
// passes the writer.
#include <cstdint>
#include <memory>

#include "compparms.h"
#include "fakefactory.h"
#include "fuzzworld.h"
#include "objects/objectfakes.h"

using namespace kvcomp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvFuzzApplication();
    static TestIOController controller;
    static FakeFactory* factory = [] {
        auto* made = new FakeFactory;
        made->AudioController = &controller;
        return made;
    }();
    kvFuzzBlockRoundTrip(data, size, [] { return std::make_unique<TCompParms>(factory, kCompTypeID, kCompFlags); });
    controller.TempoCalls.clear();
    return 0;
}
