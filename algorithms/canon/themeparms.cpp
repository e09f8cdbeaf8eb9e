// The canon: see themeparms.h.
#include "themeparms.h"

#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvgrouptargets.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "themesform.h"

namespace kvcanon {

const char* const kAboutText = "Korvane Canon v5.0";

namespace {

// Each row holds one composition variable's hard limits, default high, low and start, and step.
struct TVariableSpec {
    const char* Name;
    int32_t Maximum, Minimum, High, Low, Start, Step;
};

// The rows give variable indices 0..2 in the order that GetVariableName reports their names.
const TVariableSpec kVariables[kCanonVariableCount] = {
    {"Accuracy", 100, 0, 100, 0, 100, 1},
    {"Delay Variability", 100, 0, 100, 0, 0, 1},
    {"Transpose", 18, -18, 12, -12, 0, 1},
};

// The Set and Default values both start from the spec, and the change limit is 100. The caller
// owns the record, and the destructor deletes it.
TVariablePropertiesEx* newRecord(const TVariableSpec& spec, int index)
{
    auto* v = new TVariablePropertiesEx;
    v->VariableIndex = index;
    v->Maximum = spec.Maximum;
    v->Minimum = spec.Minimum;
    v->SetHigh = v->DefaultHigh = spec.High;
    v->SetLow = v->DefaultLow = spec.Low;
    v->SetStart = v->DefaultStart = spec.Start;
    v->SetChangeLimit = v->DefaultChangeLimit = 100;
    v->Step = spec.Step;
    return v;
}

// A null node gives an empty list. Each collected entry is checked again for null and for the
// obfNoteTrack flag before it is kept.
std::vector<TAbstrParameters*> noteTracksUnder(TAbstrMusicObject* node)
{
    TParametersVector all;
    if (node)
        node->CollectParameters(all, obfNoteTrack);
    std::vector<TAbstrParameters*> tracks;
    for (TAbstrParameters* p : all)
        if (p && (p->GetParmTypeFlags() & obfNoteTrack))
            tracks.push_back(p);
    return tracks;
}

// The 32-bit reads of a 16-bit setting widen it; it is read back as such.
int16_t low16(int32_t v) { return int16_t(v & 0xFFFF); }

// A block is parsed into this struct first, so the parms are changed only after the whole block
// has been read.
struct TBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t SeedValue = 0;
    std::vector<std::unique_ptr<TThemeEvent>> Sections;
};

// 8 int32 and 10 int16 fields and at least the name's zero byte.
constexpr int kSmallestSection = 8 * 4 + 10 * 2 + 1;

TBlock readBlock(KVByteReader& r)
{
    TBlock b;
    b.LoopOn = low16(r.ReadI32());
    b.LoopCount = low16(r.ReadI32());
    b.SeedValue = r.ReadI32();
    // These are the two zero words that SaveToStream writes after the seed.
    r.Skip(8);
    const int32_t count = r.ReadCount(kSmallestSection);
    for (int32_t i = 0; i < count; ++i) {
        auto s = std::make_unique<TThemeEvent>();
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->Color = r.ReadI32();
        s->Delay = r.ReadI32();
        s->DelayRange = r.ReadI32();
        s->DelayQuantum = r.ReadI16();
        s->AccuracyStart = r.ReadI16();
        s->AccuracyHigh = r.ReadI16();
        s->AccuracyLow = r.ReadI16();
        s->TransposeStart = r.ReadI16();
        s->TransposeHigh = r.ReadI16();
        s->TransposeLow = r.ReadI16();
        s->MirrorAxis = r.ReadI16();
        s->Invert = r.ReadI16();
        // This skips the tenth int16 and the zero int32 that SaveToStream writes before the name.
        r.Skip(2 + 4);
        s->Name = kvReadBlockText(r);
        s->LeadPosition = r.ReadI32();
        // The saved lead is only an index into Candidates(), so ResolveLead turns it into a track
        // once the composition's tracks are known.
        s->LeadPending = true;
        b.Sections.push_back(std::move(s));
    }
    return b;
}

}  // namespace

// EditSection calls through this pointer, and by default it runs a TThemeForm modally. The
// const_cast is there because the form takes the parms by non-const reference.
void (*TThemeParms::ShowSectionEditor)(const TThemeParms&, TThemeEvent&) =
    [](const TThemeParms& parms, TThemeEvent& section) {
        TThemeForm form(const_cast<TThemeParms&>(parms), section);
        kvExecModal(&form);
    };

// Without a factory or engine, every variable index is -1 and the voice count variable is not
// registered. InitCompUseParms runs after all the records exist.
TThemeParms::TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    Variables.reserve(kCanonVariableCount);
    for (const TVariableSpec& spec : kVariables) {
        const int index = engine ? engine->RegisterVariable(QString::fromLatin1(spec.Name)) : -1;
        Variables.push_back(newRecord(spec, index));
    }
    if (engine)
        VoiceCountIndex = engine->RegisterVariable(QStringLiteral("voice count"));
    InitCompUseParms();
    Bitmap = kvKindPicture(QStringLiteral(":/KVCanon/IMAGE0"));
}

TThemeParms::~TThemeParms()
{
    for (TVariablePropertiesEx* v : Variables)
        delete v;
    Variables.clear();
}

// The copy's records come from the source, its sections from its block.
TAbstrParameters* TThemeParms::Clone() const
{
    std::unique_ptr<TThemeParms> copy(kvCloneThroughBlock(*this));
    for (int i = 0; i < kCanonVariableCount; ++i)
        *copy->Variables[size_t(i)] = *Variables[size_t(i)];
    // The working values are rebuilt from the records that were just copied.
    copy->InitCompUseParms();
    return copy.release();
}

void TThemeParms::SetOwner(TAbstrMusicObject* owner) { TKVAlgoParameters::SetOwner(owner); }

void TThemeEvent::SetLead(TAbstrParameters* lead)
{
    // The serial lets FollowLeads notice when a different object now sits at the same pointer.
    Lead = lead;
    LeadSerial = kvParametersSerial(lead);
    LeadPending = false;
}

int TThemeParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // When the structure changes, the leads are checked again before the event goes to the base.
    if (event == TAMOCodes::amoStructureChanged)
        FollowLeads();
    return TKVAlgoParameters::Signal(event, value);
}

int TThemeParms::GetVariableCount() const { return kCanonVariableCount; }

const QString& TThemeParms::GetVariableName(int index) const
{
    static const QString names[kCanonVariableCount] = {QString::fromLatin1(kVariables[0].Name),
                                                        QString::fromLatin1(kVariables[1].Name),
                                                        QString::fromLatin1(kVariables[2].Name)};
    return index >= 0 && index < kCanonVariableCount ? names[index] : TKVAlgoParameters::GetVariableName(index);
}

std::vector<TAbstrParameters*> TThemeParms::CompositionTracks() const
{
    // This walks from the root, so it covers the note tracks of the whole composition.
    return noteTracksUnder(RootOf(Owner));
}

bool TThemeParms::HoldsTrack(const TAbstrParameters* track) const
{
    // A track counts as held when its owner lies under this canon's owner.
    return Owner && track && IsAncestorObject(Owner, track->GetOwner());
}

// The result is the composition's note tracks outside the canon's own subtree, in collection
// order. Saved leads are indices into this list, so saving and loading depend on that order.
std::vector<TAbstrParameters*> TThemeParms::Candidates() const
{
    std::vector<TAbstrParameters*> out;
    if (!Owner)
        return out;
    for (TAbstrParameters* track : CompositionTracks())
        if (!HoldsTrack(track))
            out.push_back(track);
    return out;
}

void TThemeParms::ResolveLead(TThemeEvent& section, const std::vector<TAbstrParameters*>& candidates) const
{
    // A pending lead is resolved once. A negative index or one past the end gives no lead; for
    // example, position 2 with two candidates gives null.
    if (!section.LeadPending)
        return;
    const int32_t at = section.LeadPosition;
    section.SetLead(at >= 0 && size_t(at) < candidates.size() ? candidates[size_t(at)] : nullptr);
}

void TThemeParms::FollowLeads() const
{
    // A canon that is not placed in the composition has nothing to follow.
    if (!Owner || !Owner->GetParent())
        return;
    const std::vector<TAbstrParameters*> candidates = Candidates();
    auto lock = LockSections();
    for (TMEvent* e : Events) {
        auto* section = static_cast<TThemeEvent*>(e);
        ResolveLead(*section, candidates);
        if (!section->Lead)
            continue;
        // A lead given without its serial is the object there now.
        const uint64_t now = kvParametersSerial(section->Lead);
        // A nonzero serial that no longer matches means the lead was replaced, so the lead is
        // dropped.
        if (section->LeadSerial == 0)
            section->LeadSerial = now;
        else if (now != section->LeadSerial)
            section->SetLead(nullptr);
    }
}

void TThemeParms::ValidateLeads() const
{
    FollowLeads();
    const std::vector<TAbstrParameters*> candidates = Candidates();
    auto lock = LockSections();
    for (TMEvent* e : Events) {
        auto* section = static_cast<TThemeEvent*>(e);
        ResolveLead(*section, candidates);
        // Every section ends with a lead from the current candidates: a missing or stale lead
        // becomes the first candidate. With no candidates the followers are cleared, which makes
        // Compose return csInactive.
        if (candidates.empty())
            section->SetLead(nullptr);
        else if (std::find(candidates.begin(), candidates.end(), section->Lead) == candidates.end())
            section->SetLead(candidates.front());
    }
    if (candidates.empty())
        Followers.clear();
}

void TThemeParms::CollectFollowers() const { Followers = noteTracksUnder(Owner); }

TAbstrParameters::CompState TThemeParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        auto lock = LockSections();
        // Clearing the current section makes the first Compose step apply whatever section it
        // finds.
        CurrentSection = nullptr;
    }
    CompTime = 0;
    // CollectFollowers must run before ValidateLeads, which may empty the list again.
    CollectFollowers();
    ValidateLeads();
    return TKVAlgoParameters::PreCompose(env, start, end);
}

void TThemeParms::ApplySection(const TThemeEvent* section)
{
    if (section) {
        TVariablePropertiesEx& accuracy = Record(cvAccuracy);
        accuracy.DefaultHigh = section->AccuracyHigh;
        accuracy.DefaultLow = section->AccuracyLow;
        accuracy.DefaultStart = section->AccuracyStart;
        TVariablePropertiesEx& delay = Record(cvDelayVariability);
        // The delay range is symmetric: DelayRange 10 gives -10..10 in steps of DelayQuantum. A
        // null section changes no record before InitCompUseParms.
        delay.DefaultHigh = delay.Maximum = section->DelayRange;
        delay.DefaultLow = delay.Minimum = -section->DelayRange;
        delay.DefaultStart = 0;
        delay.Step = section->DelayQuantum;
        TVariablePropertiesEx& transpose = Record(cvTranspose);
        transpose.DefaultHigh = section->TransposeHigh;
        transpose.DefaultLow = section->TransposeLow;
        transpose.DefaultStart = section->TransposeStart;
    }
    InitCompUseParms();
    // The delay record's Flags are zeroed only after InitCompUseParms has run.
    Record(cvDelayVariability).Flags = 0;
}

TAbstrParameters::CompState TThemeParms::Compose(TAbstrCompEnvironment& env, int time)
{
    if (Followers.empty())
        return csInactive;
    if (CompositionState != csActive)
        return CompositionState;
    // The section's settings as they stand at this step: the form may
    // change them on the main thread while the step reads them.
    TThemeEvent section;
    {
        auto lock = LockSections();
        auto* found = static_cast<TThemeEvent*>(const_cast<TMEvent*>(FindTMEvent(time, true)));
        // The section's settings and its random delay are applied only when the section changes,
        // so the delay is drawn once per section.
        if (found != CurrentSection) {
            CurrentSection = found;
            ApplySection(found);
            int32_t d = env.MapVariable(Record(cvDelayVariability));
            if (found) {
                // A quantum below 1 comes only from a damaged block.
                const int32_t quantum = found->DelayQuantum > 0 ? found->DelayQuantum : 1;
                // Example: a mapped d of 7 with quantum 5 gives 5, and Delay 100 then gives an
                // EffectiveDelay of 105. A negative total becomes 0.
                d = d / quantum * quantum;
                found->EffectiveDelay = std::max<int32_t>(0, int32_t(std::clamp<int64_t>(
                                                                 int64_t(found->Delay) + d, INT32_MIN, INT32_MAX)));
            }
        }
        // Before CompTime, the step still lies inside a note that has already been copied.
        if (!CurrentSection || time < CompTime)
            return csInactive;
        section = *CurrentSection;
    }
    const int64_t leadTime = int64_t(time) - section.EffectiveDelay;
    if (leadTime < 0)
        return csInactive;

    TConstMEventVector notes;
    // Only the first note sets CompTime, to its end plus the delay. Example: a note at 40 with
    // duration 20 and a delay of 105 gives 165. Every note found is copied.
    if (section.Lead && section.Lead->FindTMEvent(int(leadTime), notes) > 0 && !notes.empty()) {
        const TMEvent* n = notes.front();
        CompTime = int(std::clamp<int64_t>(int64_t(n->Time) + n->Duration + section.EffectiveDelay, INT32_MIN,
                                           INT32_MAX));
    } else {
        notes.clear();
        // With no lead note, the voice count is constrained through this object's
        // ApplyConstraints, as often as the accuracy draw allows.
        if (section.Lead && env.MapVariable(Record(cvAccuracy)) >= KVRandom(100)) {
            TAbstrAlgoParameters* self = this;
            env.AddConstraint(VoiceCountIndex, self);
        }
    }
    env.RequestTime(CompTime);

    for (TAbstrParameters* follower : Followers) {
        if (follower->GetCompositionState() != csActive)
            continue;
        for (const TMEvent* note : notes) {
            // Accuracy is drawn again for each note and each follower, so followers can differ.
            if (env.MapVariable(Record(cvAccuracy)) < KVRandom(100))
                continue;
            TMEvent* copy = follower->CopyTMEvent(note, TAbstrCompEnvironment::pmDefault);
            if (!copy)
                continue;
            if (section.Invert != 0)
                follower->SetTMEPropertyValue(copy, QStringLiteral("Invert"), QVariant());
            if (section.MirrorAxis != 0) {
                MirrorValue = QVariant::fromValue<int16_t>(section.MirrorAxis);
                follower->SetTMEPropertyValue(copy, QStringLiteral("Mirror"), MirrorValue);
            }
            // Transpose is mapped only when the section's start is nonzero, and a mapped 0 is not
            // set.
            if (section.TransposeStart != 0) {
                const int32_t t = env.MapVariable(Record(cvTranspose));
                if (t != 0) {
                    TransposeValue = t;
                    follower->SetTMEPropertyValue(copy, QStringLiteral("Transpose"), TransposeValue);
                }
            }
            // The copy is shifted by the effective delay and clamped at 0.
            copy->Time = std::max<int32_t>(
                0, int32_t(std::clamp<int64_t>(int64_t(copy->Time) + section.EffectiveDelay, INT32_MIN, INT32_MAX)));
            follower->InsertTMEvent(copy, section.Lead);
        }
    }
    return CompositionState;
}

void TThemeParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    // Followers and listeners last only for one run.
    Followers.clear();
    Listeners.clear();
    TKVAlgoParameters::PostCompose(env, time);
}

int TThemeParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    return kvApplyZeroConstraint(env, v);
}

int TThemeParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    return kvEventPropertyName(name, index);
}

int TThemeParms::AddEventListener(TAbstrParameters* listener) const
{
    if (Followers.empty())
        CollectFollowers();
    TAbstrParameters* self = const_cast<TThemeParms*>(this);
    // The result is the last nonzero answer from the followers. It is 0 when none accepted, and 1
    // when kvKeepListener does not keep the listener.
    int r = 0;
    for (TAbstrParameters* follower : Followers)
        if (const int answer = follower->AddEventListener(self))
            r = answer;
    if (r == 0)
        return 0;
    return kvKeepListener(Listeners, listener) ? r : 1;
}

void TThemeParms::ListenerNotify(TAbstrParameters* source, TMEvent& event) const
{
    bool current;
    {
        auto lock = LockSections();
        current = CurrentSection != nullptr;
    }
    // Only the last follower's notifications are passed on, so listeners hear one copy of each
    // note, and only while a section is current.
    if (current && !Followers.empty() && source == Followers.back())
        kvNotifyListeners(Listeners, const_cast<TThemeParms*>(this), event);
}

TMEvent* TThemeParms::NewTMEvent(int time, int duration) const
{
    auto* section = new TThemeEvent;
    section->Time = time;
    section->Duration = duration;
    {
        auto lock = LockSections();
        // Example: with two sections, the new one is named "Imitate 3". The editor opens after the
        // lock is released.
        section->Name = QStringLiteral("Imitate %1").arg(SectionCount() + 1);
        InsertSection(section);
    }
    EditTMEvent(section);
    return section;
}

// A run that goes on must not read the removed section again.
void TThemeParms::DeleteTMEvent(const TMEvent* event) const
{
    auto lock = LockSections();
    if (event && event == CurrentSection)
        CurrentSection = nullptr;
    TKVSectionParms::DeleteTMEvent(event);
}

void TThemeParms::EditSection(TThemeEvent& section) const
{
    ShowSectionEditor(*this, section);
}

int TThemeParms::SaveToStream(unsigned char** buffer, int) const
{
    // Replaced leads are dropped first, and each lead is written as its index in Candidates(). The
    // layout matches readBlock.
    FollowLeads();
    const std::vector<TAbstrParameters*> candidates = Candidates();
    auto lock = LockSections();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(SeedValue);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* s = static_cast<const TThemeEvent*>(e);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        w.WriteI32(s->Color);
        w.WriteI32(s->Delay);
        w.WriteI32(s->DelayRange);
        for (int16_t v : {s->DelayQuantum, s->AccuracyStart, s->AccuracyHigh, s->AccuracyLow, s->TransposeStart,
                          s->TransposeHigh, s->TransposeLow, s->MirrorAxis, s->Invert, int16_t(0)})
            w.WriteI16(v);
        w.WriteI32(0);
        kvWriteBlockText(w, s->Name);
        // A pending lead keeps its loaded index. A lead not among the candidates is written as 0;
        // one that is the third candidate is written as 2.
        int32_t lead = s->LeadPending ? s->LeadPosition : 0;
        const auto found = std::find(candidates.begin(), candidates.end(), s->Lead);
        if (!s->LeadPending && s->Lead && found != candidates.end())
            lead = int32_t(found - candidates.begin());
        w.WriteI32(lead);
    }
    // A null buffer only measures the size.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TThemeParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    // A null or short buffer, or a wrong layout word, leaves everything unchanged.
    if (r.Remaining() < 4 || r.ReadI32() != kLayout)
        return;
    TBlock b = readBlock(r);
    auto lock = LockSections();
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    SeedValue = b.SeedValue;
    // CurrentSection is cleared before FreeEvents, so Compose never reads a freed section. The
    // parsed sections then pass into Events.
    CurrentSection = nullptr;
    FreeEvents();
    for (auto& s : b.Sections)
        Events.push_back(s.release());
}

}  // namespace kvcanon
