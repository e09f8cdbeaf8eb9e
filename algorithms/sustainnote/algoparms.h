// The sustain note: during each of its "Hold" sections the ticked note tracks
// hold the note they are sounding to the section's end and stay off until the
// section is over; in a section's second half no track after it starts a note.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
#include "kvgrouptargets.h"
#include "kvsectionparms.h"
#include "typeid.h"

namespace kvsustainnote {

constexpr int kHold = kvTypeId("hold");
constexpr int kSustainNoteFlags = 0x00030020;
constexpr int32_t kSectionColor = 0x8080FF;

// The section.
struct TVoicing : TMEvent {
    QString Name = QStringLiteral("Hold");
    int32_t Color = kSectionColor;
};

class TAlgoParms : public TKVSectionParms<TKVAlgoParameters, TVoicing> {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    // A change of the tree moves the flags with their tracks at once.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    void ShowEditor() override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // The note tracks under the owner's parent; each flag stays with its
    // track through the tree's edits, a track new to the list is set, and
    // flags past the list are dropped. Flags read from a block count the
    // list found first once the object is in a tree; outside a tree nothing
    // changes.
    void RebuildTrackList() const;
    const std::vector<TAbstrParameters*>& GetTrackList() const { return TrackList; }
    std::vector<bool> GetTrackChecked() const;
    // Only an existing entry is changed.
    void SetTrackChecked(int index, bool checked);
    int GetVoiceCountVariable() const { return VoiceCountVariable; }

private:
    mutable std::vector<TAbstrParameters*> TrackList;
    mutable std::vector<bool> TrackChecked;
    mutable TKVParkedValues<bool> ParkedChecked;
    mutable TKVTargetLayout Layout;
    // The tracks the current section switched off, switched on again after
    // it (a tree edit that moves tracks does not stop a run).
    std::vector<TAbstrParameters*> HeldTracks;
    int32_t Reserved = 0;
    int VoiceCountVariable = -1;
};

}  // namespace kvsustainnote
