// The fixed voicing: a time line of voicings, each giving every note track
// under the algorithm's container one fixed pitch or silence. When composing
// reaches a voicing, one note as long as the voicing goes straight into each
// sounding track.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
#include "kvgrouptargets.h"
#include "kvsectionparms.h"
#include "typeid.h"

namespace kvvoicing {

constexpr int kFxVc = kvTypeId("FxVc");
constexpr int kVoicingFlags = 0x00130020;
constexpr int kLayout = 500;
constexpr int kOldLayout = 401;
constexpr int32_t kVoicingColor = 0x80FF00;

struct TVoicing : TMEvent {
    TVoicing() = default;
    TVoicing(const TVoicing&) = delete;
    TVoicing& operator=(const TVoicing&) = delete;
    // An open editor never outlives its voicing.
    ~TVoicing();

    QString Name = QStringLiteral("Voicing");
    // By position in the object's track list; 0 or below: silent. Each
    // pitch follows its track through the tree's edits.
    std::vector<int16_t> Pitches;
    // Pitches of tracks that left the list and may come back.
    TKVParkedValues<int16_t> ParkedPitches;
    int32_t Color = kVoicingColor;
    int32_t ChordID = -1;
    QPointer<QWidget> EditorForm;  // never streamed
    int16_t Root = 0;
};

// What a compose step needs of a voicing, copied under the lock: each
// sounding track with its pitch.
struct TVoicingCopy {
    int32_t Time = 0, Duration = 0;
    std::vector<std::pair<TAbstrParameters*, int16_t>> Sounding;
};

class TAlgoParms : public TKVSectionParms<TKVAlgoParameters, TVoicing> {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;

    // The note tracks under the owner's parent, depth first in child order;
    // every voicing's pitches are laid out for them again, each staying with
    // its track, and a track new to the list gets 0. Pitches read from a
    // block count the list found first once the object is in a tree (the
    // read, paste or copy is then complete); outside a tree nothing changes.
    void RebuildTracks() const;
    const std::vector<TAbstrParameters*>& GetTracks() const { return Tracks; }
    // Each open editor's track list drawn anew from the tracks.
    void RefreshEditors() const;
    // The voicing's pitch i, 0 for an entry it does not have.
    int GetPitch(const TVoicing& voicing, int track) const;
    // Changes an existing entry only.
    void SetPitch(TVoicing& voicing, int track, int pitch) const;
    int32_t GetReserved() const { return Reserved; }

protected:
    void EditSection(TVoicing& voicing) const override;

private:
    mutable std::vector<TAbstrParameters*> Tracks;
    // The tracks the pitches are laid out for.
    mutable TKVTargetLayout Layout;
    int32_t Reserved = 0;
};

}  // namespace kvvoicing
