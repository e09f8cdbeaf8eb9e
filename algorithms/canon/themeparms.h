// The canon: a container whose note tracks, the followers, imitate a lead
// track outside it. Each section names the lead and how it is imitated: a
// delay with a random variation, the chance of copying each note, and a
// transposition, mirror axis and inversion. At each step the lead's notes
// found one delay back are copied into every active follower; while the lead
// rests the followers are held silent through "Voice Count".
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
#include "kvgroupalgo.h"
#include "kvsectionparms.h"
#include "typeid.h"

namespace kvcanon {

constexpr int kCanon = kvTypeId("Fug0");
constexpr int kCanonFlags = 0x20330022;
constexpr int kLayout = 402;
constexpr int32_t kSectionColor = 0xFFB5DA;
extern const char* const kAboutText;

// The canon's own variables, in the order of its records.
enum TCanonVariable { cvAccuracy = 0, cvDelayVariability = 1, cvTranspose = 2, kCanonVariableCount = 3 };

struct TThemeEvent : TMEvent {
    QString Name;
    int32_t Color = kSectionColor;
    TAbstrParameters* Lead = nullptr;  // not owned
    int32_t Delay = 0;
    int32_t DelayRange = 0;
    int16_t DelayQuantum = 60;
    int16_t AccuracyStart = 100;
    int16_t AccuracyHigh = 100;
    int16_t AccuracyLow = 0;
    int16_t TransposeStart = 0;
    int16_t TransposeHigh = 12;
    int16_t TransposeLow = -12;
    int16_t MirrorAxis = 0;
    int32_t EffectiveDelay = 0;
    int16_t Invert = 0;
    // A block holds the lead as its position among the candidates; it is
    // looked up in the tree once the object is in one (the read, paste or
    // copy is then complete).
    int32_t LeadPosition = 0;
    bool LeadPending = false;
    // The lead's life serial: a lead freed since is no lead, whatever object
    // now sits at its address.
    uint64_t LeadSerial = 0;

    void SetLead(TAbstrParameters* lead);
};

class TThemeParms : public TKVSectionParms<TKVAlgoParameters, TThemeEvent> {
public:
    TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TThemeParms() override;

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    // A change of the tree resolves leads read from a block and forgets
    // leads that were freed.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    int GetVariableCount() const override;
    const QString& GetVariableName(int index) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    int AddEventListener(TAbstrParameters* listener) const override;
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;

    // Every note track of the composition in tree order, and those of them
    // outside the canon, the tracks a lead may be.
    std::vector<TAbstrParameters*> CompositionTracks() const;
    std::vector<TAbstrParameters*> Candidates() const;
    // Whether the track lies inside the canon.
    bool HoldsTrack(const TAbstrParameters* track) const;
    // A lead read from a block becomes the candidate at its position (none
    // past the last).
    void ResolveLead(TThemeEvent& section, const std::vector<TAbstrParameters*>& candidates) const;
    // Each section's lead a candidate: kept when it is one, else the first;
    // without candidates every lead is cleared and the followers dropped.
    void ValidateLeads() const;
    // In a tree: leads read from a block become the candidates at their
    // positions, and a lead freed since becomes none. Outside a tree (a copy
    // not yet placed) nothing changes.
    void FollowLeads() const;

    TVariablePropertiesEx& Record(TCanonVariable v) const { return *Variables[size_t(v)]; }
    const TKVListenerList& GetFollowers() const { return Followers; }
    const TKVListenerList& GetListeners() const { return Listeners; }
    const TThemeEvent* GetCurrentSection() const { return CurrentSection; }
    int GetVoiceCountIndex() const { return VoiceCountIndex; }

    // The section's form, shown modally; tests replace it.
    static void (*ShowSectionEditor)(const TThemeParms& parms, TThemeEvent& section);

protected:
    void EditSection(TThemeEvent& section) const override;

private:
    void CollectFollowers() const;
    void ApplySection(const TThemeEvent* section);

    mutable TKVListenerList Listeners;
    mutable TKVListenerList Followers;
    mutable TThemeEvent* CurrentSection = nullptr;
    QVariant TransposeValue;
    QVariant MirrorValue;
    int VoiceCountIndex = -1;
};

}  // namespace kvcanon
