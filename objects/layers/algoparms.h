// The layer group: a container whose "Layer On" sections switch the note
// tracks of its subtree on when a section begins and off when the sections
// end; outside its sections nothing inside the group composes.
#pragma once

#include <QString>
#include <vector>

#include "kvsectionparms.h"
#include "typeid.h"

namespace kvlayers {

constexpr int kLayR = kvTypeId("LayR");
constexpr int kLayerFlags = 0x00130002;

struct TVoicing : TMEvent {
    QString Name = QStringLiteral("Layer On");
    int32_t Color = 0x8080FF;
};

class TAlgoParms : public TKVSectionParms<TKVParameters, TVoicing> {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void ShowEditor() override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void EditTMEvent(const TMEvent* event) const override;

    // The note tracks of the group's subtree, depth first in child order.
    void RebuildMembers();
    const std::vector<TAbstrParameters*>& GetMembers() const { return Members; }
    const std::vector<bool>& GetTrackFlags() const { return TrackFlags; }

private:
    std::vector<TAbstrParameters*> Members;
    std::vector<bool> TrackFlags;  // only carried through the block
    const TMEvent* LastSection = nullptr;
    int32_t Reserved = 0;
};

}  // namespace kvlayers
