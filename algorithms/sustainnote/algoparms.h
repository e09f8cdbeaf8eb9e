// The sustain note: during each of its "Hold" sections the ticked note tracks
// hold the note they are sounding to the section's end and stay off until the
// section is over; in a section's second half no track after it starts a note.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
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
    void ShowEditor() override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // The note tracks under the owner's parent; with `fitChecks` the flags
    // follow them by position, new ones set.
    void RebuildTrackList(bool fitChecks = true);
    const std::vector<TAbstrParameters*>& GetTrackList() const { return TrackList; }
    std::vector<bool> GetTrackChecked() const;
    // An entry past the flags fits them to the tracks first.
    void SetTrackChecked(int index, bool checked);
    int GetVoiceCountVariable() const { return VoiceCountVariable; }

private:
    std::vector<TAbstrParameters*> TrackList;
    std::vector<bool> TrackChecked;
    // The tracks of the run, as its PreCompose found them: an editor opened
    // during the run rebuilds TrackList, which the positions in HeldTracks
    // must not follow.
    std::vector<TAbstrParameters*> RunTracks;
    std::vector<int16_t> HeldTracks;
    int32_t Reserved = 0;
    int VoiceCountVariable = -1;
};

}  // namespace kvsustainnote
