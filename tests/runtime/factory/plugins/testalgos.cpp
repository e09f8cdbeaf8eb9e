// A test algorithm module with two algorithms ("ALG1" a leaf, "ALG2" a
// container) and a third id ("ALG3") whose creation fails.
#include <QString>

#include "kvalgoparameters.h"
#include "kvexport.h"
#include "typeid.h"

namespace {

// Count of TfAlgo objects now alive: the constructor adds one and the destructor takes one away.
// The tests read it through TfLiveCount to check that creating and freeing leaves nothing behind.
int liveCount = 0;
// Number of ShowHelp calls so far, read back through TfHelpCount.
int helpCount = 0;

struct AlgorithmInfo {
    int ID;
    int Flags;
    const char* Name;
};

// GetUniqueID and EnumAlgorithms enumerate by position in this table. ALG2's flags differ from the
// others by 0x02, and the creation tests expect ALG2's node to be a container.
const AlgorithmInfo algorithms[] = {
    {kvTypeId("ALG1"), 0x20, "Algo One"},
    {kvTypeId("ALG2"), 0x22, "Algo Two"},
    {kvTypeId("ALG3"), 0x20, "Algo Three"},
};
const int algorithmCount = int(sizeof(algorithms) / sizeof(algorithms[0]));

class TfAlgo : public TKVAlgoParameters {
public:
    TfAlgo(TAbstrFactory* factory, const AlgorithmInfo& info) : TKVAlgoParameters(factory, info.ID, info.Flags)
    {
        SetName(QString::fromLatin1(info.Name));
        ++liveCount;
    }
    ~TfAlgo() override { --liveCount; }
};

// Linear search by id. Null means the id is not in the table.
const AlgorithmInfo* find(int id)
{
    for (const AlgorithmInfo& info : algorithms)
        if (info.ID == id)
            return &info;
    return nullptr;
}

}  // namespace

// An index outside the table gives 0 here and an empty name from EnumAlgorithms.
KV_EXPORT int GetUniqueID(int index) { return index >= 0 && index < algorithmCount ? algorithms[index].ID : 0; }
KV_EXPORT int GetObjectFlags(int id)
{
    const AlgorithmInfo* info = find(id);
    return info ? info->Flags : 0;
}
KV_EXPORT const char* EnumAlgorithms(int index)
{
    return index >= 0 && index < algorithmCount ? algorithms[index].Name : "";
}
KV_EXPORT const char* AssignMenu(int) { return "Tests"; }
KV_EXPORT TAbstrAlgoParameters* CreateAlgorithm(TAbstrFactory* factory, int id)
{
    const AlgorithmInfo* info = find(id);
    // ALG3 is in the table, so it is enumerated and has flags, but creation always refuses it. The
    // tests use it to reach the "Unable to create Algorithm!" path.
    if (!info || id == kvTypeId("ALG3"))
        return nullptr;
    try {
        return new TfAlgo(factory, *info);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORT void ShowHelp() { ++helpCount; }

KV_EXPORT int TfLiveCount() { return liveCount; }
KV_EXPORT int TfHelpCount() { return helpCount; }
