// The composition object: attributes, the section lookup and what a step
// hands the environment, drawing, and the state block (written in layout
// 405, read in 405, 402 and 401).
#include "compparms.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "ansitext.h"
#include "bytestream.h"
#include "compparmform.h"
#include "eventeditor.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvsectionparms.h"  // kvWindowsColor
#include "kvwindowmessages.h"
#include "objectdialog.h"
#include "kvclamp.h"

namespace kvcomp {

namespace {

constexpr int kLayout401 = 401;
constexpr int kLayout402 = 402;
constexpr int kLayout401WithTempo = 36;  // a 401 block this long ends with a tempo
constexpr int kDefaultTempo = 120;
constexpr int kSectionFixedBytes = 44;   // a section record without its label
constexpr double kCurveConstant = 5.0;

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Values no key, tonality or mode has read as none, so that a damaged block
// cannot hand the environment an index outside its tables.
int8_t checkedKey(int8_t v) { return v >= -1 && v <= 14 ? v : -1; }
int8_t checkedTonality(int8_t v) { return v >= -1 && v <= 1 ? v : -1; }
int8_t checkedMode(int8_t v) { return v >= -1 && v <= 6 ? v : -1; }

// The product of three 32-bit values does not fit 64 bits: the first is
// bounded before the third factor is taken.
int32_t lengthOf(int32_t measures, int32_t beatsPerMeasure, int32_t ticksPerBeat)
{
    const int64_t perMeasure = kvClampToInt32(int64_t(ticksPerBeat) * beatsPerMeasure);
    return kvClampToInt32(int64_t(measures) * perMeasure);
}

// Key names by key index: no accidentals, 1 to 7 sharps, 1 to 7 flats.
const char* const majorKeys[15] = {"C", "G", "D", "A", "E", "B", "F#", "C#",
                                   "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
const char* const minorKeys[15] = {"A", "E", "B", "F#", "C#", "G#", "D#", "A#",
                                   "D", "G", "C", "F", "Bb", "Eb", "Ab"};
const char* const modeNames[7] = {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Lochrian"};

}  // namespace

// A beat of 960 ticks is a whole note. Only the beat units the form offers
// have a value; any other counts as a quarter.
int TCompParms::BeatNoteValue(int32_t ticksPerBeat)
{
    for (int value = 1; value <= 32; value *= 2)
        if (ticksPerBeat == 960 / value)
            return value;
    return 4;
}

QString TCompParms::MakeLabel(int32_t beatsPerMeasure, int32_t ticksPerBeat, int8_t key, int8_t tonality,
                              int8_t mode)
{
    QString keyText;
    if (tonality < 0 || tonality > 1 || key < 0 || key > 14) {
        keyText = QStringLiteral("ATONAL - Chromatic");
    } else if (tonality == 1) {
        keyText = QLatin1String(minorKeys[key]) + QStringLiteral(" minor");
    } else {
        keyText = QLatin1String(majorKeys[key]) + QStringLiteral(" Major");
        if (mode >= 0 && mode <= 6)
            keyText += QStringLiteral(" - ") + QLatin1String(modeNames[mode]);
    }
    return QStringLiteral("%1/%2     %3").arg(beatsPerMeasure).arg(BeatNoteValue(ticksPerBeat)).arg(keyText);
}

struct TCompParms::TBlockContents {
    int32_t Version = 0;
    int32_t Measures = 0;
    int32_t BeatsPerMeasure = 0;
    int32_t TicksPerBeat = 0;
    int32_t BaseDuration = 0;
    int8_t KeySignature = -1;
    int8_t Tonality = -1;
    int8_t Mode = -1;
    float MetricThreshold = 0.0f;
    bool HasSeed = false;
    int32_t SeedValue = 0;
    int32_t Tempo = kDefaultTempo;
    std::vector<TCompEvent> Sections;

    bool Known() const
    {
        return Version == kCompLayout || Version == kLayout402 || Version == kLayout401;
    }
};

TCompParms::TCompParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorParms(factory, parmTypeID, parmTypeFlags)
{
    // The module's picture, under the module's own name among the resources
    // of every loaded module.
    Bitmap = kvKindPicture(QStringLiteral(":/KV01Comp/IMAGE0"));
}

TCompParms::~TCompParms()
{
    // No form may act on sections being freed.
    TObjectDialog::CloseFor(this);
    for (TMEvent* section : Events)
        delete static_cast<TCompEvent*>(section);
    Events.clear();
}

// A copy goes through the state block, without marking the source saved.
TAbstrParameters* TCompParms::Clone() const
{
    std::unique_ptr<TCompParms> copy(new TCompParms(d_factory, ParmTypeID, ParmTypeFlags));
    QByteArray block = WriteBlock();
    copy->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    return copy.release();
}

void TCompParms::ShowEditor()
{
    if (!EditorForm)
        EditorForm = new TCompParmForm(const_cast<TCompParms*>(this));
    TKVParameters::ShowEditor();
}

int TCompParms::ControllerTempo() const
{
    TAbstrIOController* controller = d_factory ? d_factory->GetAudioController() : nullptr;
    return controller ? controller->GetTempo() : kDefaultTempo;
}

void TCompParms::RecomputeLength() const
{
    Length = lengthOf(Measures, BeatsPerMeasure, TicksPerBeat);
}

// The main window's Save item and the views follow the mark: whichever
// window made the change, the frame hears of it when the mark turns.
void TCompParms::SetChanged(bool changed) const
{
    if (Changed == changed)
        return;
    Changed = changed;
    kvPostMessage(kvMainForm(), WM_UPDATEFRAME, 0, 0);
}

void TCompParms::RefreshOwnerViews() const
{
    if (Owner)
        Owner->RefreshViews();
}

// Handled names answer 0, so the tree asks no further object; "Tempo" answers
// 1, since the controller, not the composition, holds it.
int TCompParms::GetAttributeValue(const QString& name, QVariant& value) const
{
    if (sameName(name, "TicksPerBeat"))
        value = QVariant::fromValue<qint32>(TicksPerBeat);
    else if (sameName(name, "BeatsPerMeasure"))
        value = QVariant::fromValue<qint32>(BeatsPerMeasure);
    else if (sameName(name, "Measures"))
        value = QVariant::fromValue<qint32>(Measures);
    else if (sameName(name, "TicksPerMeasure"))
        value = QVariant::fromValue<qint32>(kvClampToInt32(int64_t(TicksPerBeat) * BeatsPerMeasure));
    else if (sameName(name, "Length"))
        value = QVariant::fromValue<qint32>(Length);
    else if (sameName(name, "KeySignature"))
        value = QVariant::fromValue<qint32>(KeySignature <= 7 ? KeySignature : 7 - KeySignature);
    else if (sameName(name, "Tonality"))
        value = QVariant::fromValue<qint32>(Tonality == 0 ? 0 : 1);
    else if (sameName(name, "Changed"))
        value = QVariant(Changed);
    else if (sameName(name, "BaseDuration"))
        value = QVariant::fromValue<qint32>(BaseDuration);
    else if (sameName(name, "Tempo")) {
        if (TAbstrIOController* controller = d_factory ? d_factory->GetAudioController() : nullptr)
            value = QVariant::fromValue<qint32>(controller->GetTempo());
        return 1;
    } else
        return TKVVectorParms::GetAttributeValue(name, value);
    return 0;
}

// The meter stays above 0 and the length at 0 or more, since other objects
// divide by them; a write that would break that is ignored.
int TCompParms::SetAttributeValue(const QString& name, const QVariant& value) const
{
    SetChanged(!sameName(name, "Changed"));
    const int v = value.toInt();
    int32_t* meter = sameName(name, "TicksPerBeat")      ? &TicksPerBeat
                     : sameName(name, "BeatsPerMeasure") ? &BeatsPerMeasure
                     : sameName(name, "Measures")        ? &Measures
                                                         : nullptr;
    if (meter) {
        if (v > 0 || (meter == &Measures && v == 0)) {
            *meter = v;
            RecomputeLength();
            RefreshOwnerViews();
        }
    } else if (sameName(name, "Length")) {
        if (v >= 0) {
            const int64_t perMeasure = int64_t(TicksPerBeat) * BeatsPerMeasure;
            Length = v;
            Measures = kvClampToInt32((int64_t(v) + perMeasure - 1) / perMeasure);
            RefreshOwnerViews();
        }
    } else if (sameName(name, "KeySignature")) {
        // Flats are written as negative counts: -3 is index 10.
        const int index = v < 0 ? 7 - v : v;
        if (index >= 0 && index <= 14) {
            KeySignature = int8_t(index);
            Label.clear();
        }
    } else if (sameName(name, "Tonality")) {
        Tonality = v == 0 ? 0 : 1;
        Label.clear();
    } else if (sameName(name, "Tempo")) {
        TAbstrIOController* controller = d_factory ? d_factory->GetAudioController() : nullptr;
        if (controller && v > 0)
            controller->SetTempo(v, -1);
    } else if (sameName(name, "Changed")) {
        // Cleared above.
    } else {
        return TKVVectorParms::SetAttributeValue(name, value);
    }
    return 0;
}

// Every change of the tree and every edit of its contents reaches the root:
// either marks the composition changed, so that closing it asks.
int TCompParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    if (event == TAMOCodes::amoContentsChanged) {
        SetChanged(true);
        return 0;  // nothing below the root has to hear of it
    }
    if (event == TAMOCodes::amoStructureChanged)
        SetChanged(true);
    return TKVVectorParms::Signal(event, value);
}

// The lookup sets SectionPosition, which a step reads right after its own
// lookup: a lookup of the view during a run waits for the step to end.
const TMEvent* TCompParms::FindTMEvent(int time, bool looping) const
{
    auto lock = LockSettings();
    int offset = 0;
    const TMEvent* found = kvFindLoopedEvent(Events, time, looping, LoopOn, LoopCount, &offset);
    if (found && found->Duration > 0)
        SectionPosition = float(double(offset) / double(found->Duration));
    return found;
}

int TCompParms::SectionTempo(const TCompEvent& section, float position)
{
    const long double s = section.StartTempo;
    const long double delta = int(section.EndTempo) - int(section.StartTempo);
    const long double p = position;
    switch (section.TempoCurve) {
    case tcLinear:
        return int(std::trunc(s + delta * p));
    case tcExponential:
        return section.StartTempo +
               int(std::trunc(delta * (1.0L - 1.0L / std::exp(double(kCurveConstant * p)))));
    case tcLogarithmic:
        return section.StartTempo +
               int(std::trunc(delta / std::exp(double(kCurveConstant * (1.0L - p)))));
    default:
        return section.StartTempo;
    }
}

TAbstrParameters::CompState TCompParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    auto lock = LockSettings();
    SetChanged(true);
    env.SetTimeStep(BaseDuration);
    env.SetKey(KeySignature, Tonality, Mode);
    return TKVVectorParms::PreCompose(env, start, end);
}

// The root composes first in every step, so the objects after it see the
// step, key and tempo of the section at the step's time.
TAbstrParameters::CompState TCompParms::Compose(TAbstrCompEnvironment& env, int time)
{
    auto lock = LockSettings();
    const auto* section = static_cast<const TCompEvent*>(FindTMEvent(time, true));
    if (!section) {
        env.SetTimeStep(BaseDuration);
        env.SetMetricThreshold(MetricThreshold);
        env.SetKey(KeySignature, Tonality, Mode);
        return csActive;
    }
    // A section whose step is not positive would stop the run from moving on.
    env.SetTimeStep(section->BaseDuration > 0 ? section->BaseDuration : BaseDuration);
    env.SetMetricThreshold(section->MetricThreshold);
    env.SetKey(section->KeySignature, section->Tonality, section->Mode);
    const int tempo = SectionTempo(*section, SectionPosition);
    if (tempo > 0)
        env.SetTempo(tempo);
    return csActive;
}

void TCompParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo&, QRect& row, int from,
                         int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    if (!timeline.Canvas)
        return;
    QPainter* canvas = timeline.Canvas;
    const QBrush kept = canvas->brush();
    view.DrawRowTitle(row, Label);
    for (const TMEvent* event : Events) {
        if (event->Time >= to)
            break;
        const auto* section = static_cast<const TCompEvent*>(event);
        const int end = kvClampToInt32(int64_t(section->Time) + section->Duration);
        if (end <= from)
            continue;
        canvas->setBrush(QBrush(kvWindowsColor(section->Color)));
        view.DrawEventBlock(row, section, section->Time, end);
        view.DrawEventText(row, section->Label, section->Time, end);
    }
    canvas->setBrush(kept);
}

namespace {

// A section as the undo buffer keeps it: one plain allocation, which a
// holder that does not know the kind frees with kvFreeEvent, the label's
// characters right behind the record.
struct TSectionCopy : TMEvent {
    int16_t StartTempo;
    int16_t EndTempo;
    int16_t TempoCurve;
    int16_t Reserved;
    float MetricThreshold;
    int32_t BaseDuration;
    int8_t KeySignature;
    int8_t Tonality;
    int8_t Mode;
    int32_t Color;
    int32_t LabelLength;  // UTF-16 units behind the record
};
static_assert(std::is_trivially_destructible_v<TSectionCopy>,
              "kvFreeEvent releases a section copy without running a destructor");
static_assert(sizeof(TSectionCopy) % alignof(char16_t) == 0, "the label follows the record aligned");

char16_t* labelOf(TSectionCopy* copy) { return reinterpret_cast<char16_t*>(copy + 1); }
const char16_t* labelOf(const TSectionCopy* copy) { return reinterpret_cast<const char16_t*>(copy + 1); }

TSectionCopy* copyOfSection(const TCompEvent& s, int32_t time)
{
    const qsizetype units = s.Label.size();
    void* memory = ::operator new(sizeof(TSectionCopy) + size_t(units) * sizeof(char16_t));
    auto* copy = new (memory) TSectionCopy;
    copy->Time = time;
    copy->Duration = s.Duration;
    copy->StartTempo = s.StartTempo;
    copy->EndTempo = s.EndTempo;
    copy->TempoCurve = s.TempoCurve;
    copy->Reserved = s.Reserved;
    copy->MetricThreshold = s.MetricThreshold;
    copy->BaseDuration = s.BaseDuration;
    copy->KeySignature = s.KeySignature;
    copy->Tonality = s.Tonality;
    copy->Mode = s.Mode;
    copy->Color = s.Color;
    copy->LabelLength = int32_t(units);
    std::memcpy(labelOf(copy), s.Label.utf16(), size_t(units) * sizeof(char16_t));
    return copy;
}

TCompEvent* sectionOfCopy(const TSectionCopy& copy, int32_t time)
{
    auto* s = new TCompEvent;
    s->Time = time;
    s->Duration = copy.Duration;
    s->StartTempo = copy.StartTempo;
    s->EndTempo = copy.EndTempo;
    s->TempoCurve = copy.TempoCurve;
    s->Reserved = copy.Reserved;
    s->MetricThreshold = copy.MetricThreshold;
    s->BaseDuration = copy.BaseDuration;
    s->KeySignature = copy.KeySignature;
    s->Tonality = copy.Tonality;
    s->Mode = copy.Mode;
    s->Color = copy.Color;
    s->Label = QString::fromUtf16(labelOf(&copy), std::max(copy.LabelLength, 0));
    return s;
}

}  // namespace

// The undo buffer keeps the sections of a range as they were, so that a
// section moved or resized with the mouse comes back with one Undo.
void TCompParms::CopyTMEventRange(TMEventVector& out, int start, int end) const
{
    auto lock = LockSettings();
    for (const TMEvent* e : Events) {
        if (e->Time >= end)
            break;
        if (e->Time < start)
            continue;
        out.push_back(copyOfSection(*static_cast<const TCompEvent*>(e), kvClampToInt32(int64_t(e->Time) - start)));
    }
}

void TCompParms::DeleteTMEventRange(int start, int end) const
{
    auto lock = LockSettings();
    auto kept = Events.begin();
    for (TMEvent* e : Events) {
        if (e->Time >= start && e->Time < end)
            delete static_cast<TCompEvent*>(e);
        else
            *kept++ = e;
    }
    Events.erase(kept, Events.end());
}

// The given events are this kind's copies: the undo buffer hands back only
// what it took from this object.
void TCompParms::PasteTMEvents(TMEventVector& events, int start, int end) const
{
    auto lock = LockSettings();
    for (const TMEvent* e : events) {
        if (!e)
            continue;
        if (int64_t(e->Time) + start >= end)
            break;
        InsertData(sectionOfCopy(*static_cast<const TSectionCopy*>(e), kvClampToInt32(int64_t(e->Time) + start)));
    }
}

TMEvent* TCompParms::NewTMEvent(int time, int duration) const
{
    auto* section = new TCompEvent;
    section->Time = time;
    section->Duration = duration;
    {
        auto lock = LockSettings();
        InsertData(section);
    }
    EditTMEvent(section);
    return section;
}

void TCompParms::DeleteTMEvent(const TMEvent* event) const
{
    TMEvent* removed = nullptr;
    {
        auto lock = LockSettings();
        removed = RemoveTMEvent(event);
    }
    delete static_cast<TCompEvent*>(removed);
}

// The editor is modal and writes into the section itself; it is freed when
// it closes.
void TCompParms::EditTMEvent(const TMEvent* event) const
{
    TCompEvent* section = nullptr;
    {
        auto lock = LockSettings();
        const auto it = std::find(Events.begin(), Events.end(), event);
        if (it == Events.end())
            return;
        section = static_cast<TCompEvent*>(*it);
    }
    std::unique_ptr<TEventEditor> editor(new TEventEditor(this, section));
    kvExecModal(editor.get());
}

int TCompParms::SetTMEPropertyValue(const TMEvent* event, const QString& name, const QVariant& value) const
{
    auto lock = LockSettings();
    return TKVVectorParms::SetTMEPropertyValue(event, name, value);
}

QByteArray TCompParms::WriteBlock() const
{
    KVByteWriter w;
    w.WriteI32(kCompLayout);
    w.WriteI32(Measures);
    w.WriteI32(BeatsPerMeasure);
    w.WriteI32(TicksPerBeat);
    w.WriteI32(BaseDuration);
    w.WriteI32(KeySignature);
    w.WriteI32(Tonality);
    w.WriteI32(Mode);
    w.WriteFloat(MetricThreshold);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(SeedValue);
    w.WriteI32(ControllerTempo());
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* event : Events) {
        const auto* s = static_cast<const TCompEvent*>(event);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        w.WriteI16(s->StartTempo);
        w.WriteI16(s->EndTempo);
        w.WriteI16(s->TempoCurve);
        w.WriteI16(s->Reserved);
        w.WriteFloat(s->MetricThreshold);
        w.WriteI32(s->BaseDuration);
        w.WriteI32(s->KeySignature);
        w.WriteI32(s->Tonality);
        w.WriteI32(s->Mode);
        w.WriteI32(s->Color);
        kvWriteBlockText(w, s->Label);
    }
    return w.Data();
}

int TCompParms::SaveToStream(unsigned char** buffer, int) const
{
    const QByteArray block = WriteBlock();
    SetChanged(false);
    if (buffer) {
        *buffer = new unsigned char[size_t(block.size())];
        std::memcpy(*buffer, block.constData(), size_t(block.size()));
    }
    return int(block.size());
}

void TCompParms::LoadFromStream(unsigned char* buffer, int size)
{
    TBlockContents block;
    ParseBlock(reinterpret_cast<const char*>(buffer), size, block);
    if (block.Known())
        CommitBlock(block);
}

void TCompParms::ParseBlock(const char* data, int size, TBlockContents& out) const
{
    KVByteReader r(data, size);
    try {
        out.Version = r.ReadI32();
        if (!out.Known())
            return;  // another layout: the composition stays as it is
        out.Measures = r.ReadI32();
        out.BeatsPerMeasure = r.ReadI32();
        out.TicksPerBeat = r.ReadI32();
        out.BaseDuration = r.ReadI32();
        out.KeySignature = checkedKey(int8_t(r.ReadU32()));
        out.Tonality = checkedTonality(int8_t(r.ReadU32()));
        out.Mode = checkedMode(int8_t(r.ReadU32()));
        if (out.Measures < 0 || out.BeatsPerMeasure <= 0 || out.TicksPerBeat <= 0 ||
            out.BaseDuration <= 0)
            throw EStreamError("its meter (" + std::to_string(out.Measures) + " measures of " +
                               std::to_string(out.BeatsPerMeasure) + " beats of " +
                               std::to_string(out.TicksPerBeat) + " ticks, base duration " +
                               std::to_string(out.BaseDuration) + ") is not positive");
        // The length in ticks is a 32-bit value: a meter whose length does
        // not fit is refused, tested by division so no product overflows.
        const int32_t maxLength = std::numeric_limits<int32_t>::max();
        if (out.TicksPerBeat > maxLength / out.BeatsPerMeasure ||
            out.Measures > maxLength / (out.TicksPerBeat * out.BeatsPerMeasure))
            throw EStreamError(std::to_string(out.Measures) + " measures of " +
                               std::to_string(out.BeatsPerMeasure) + " beats of " +
                               std::to_string(out.TicksPerBeat) +
                               " ticks do not fit a length of 2147483647 ticks");

        if (out.Version == kLayout401) {
            if (size == kLayout401WithTempo)
                out.Tempo = r.ReadI32();
            return;
        }
        if (out.Version == kCompLayout) {
            out.MetricThreshold = r.ReadFloat();
            r.Skip(8);
            out.HasSeed = true;
            out.SeedValue = r.ReadI32();
        }
        out.Tempo = r.ReadI32();
        const int32_t count = r.ReadCount(kSectionFixedBytes);
        out.Sections.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            TCompEvent s;
            s.Time = r.ReadI32();
            s.Duration = r.ReadI32();
            s.StartTempo = r.ReadI16();
            s.EndTempo = r.ReadI16();
            s.TempoCurve = r.ReadI16();
            s.Reserved = r.ReadI16();
            s.MetricThreshold = r.ReadFloat();
            s.BaseDuration = r.ReadI32();
            s.KeySignature = checkedKey(int8_t(r.ReadU32()));
            s.Tonality = checkedTonality(int8_t(r.ReadU32()));
            s.Mode = checkedMode(int8_t(r.ReadU32()));
            s.Color = r.ReadI32();
            const int32_t labelBytes = r.ReadCount(1);
            s.Label = labelBytes > 0 ? kvFromAnsiUpToZero(r.ReadBytes(labelBytes)) : QString();
            out.Sections.push_back(std::move(s));
        }
    } catch (const EStreamError& e) {
        throw EStreamError("The composition's state block (layout " + std::to_string(out.Version) +
                           ") is damaged and was not read: " + e.what());
    }
}

void TCompParms::CommitBlock(TBlockContents& block)
{
    std::vector<std::unique_ptr<TCompEvent>> sections;
    sections.reserve(block.Sections.size());
    for (TCompEvent& s : block.Sections)
        sections.push_back(std::make_unique<TCompEvent>(std::move(s)));
    Events.reserve(Events.size() + sections.size());

    Measures = block.Measures;
    BeatsPerMeasure = block.BeatsPerMeasure;
    TicksPerBeat = block.TicksPerBeat;
    BaseDuration = block.BaseDuration;
    KeySignature = block.KeySignature;
    Tonality = block.Tonality;
    Mode = block.Mode;
    MetricThreshold = block.Version == kCompLayout ? block.MetricThreshold : 0.0f;
    if (block.HasSeed)
        SeedValue = block.SeedValue;
    RecomputeLength();
    // The label is not stored: it is made again from what was read, so a
    // reopened composition shows the meter and key it showed when saved.
    Label = MakeLabel(BeatsPerMeasure, TicksPerBeat, KeySignature, Tonality, Mode);
    for (auto& s : sections)
        Events.push_back(s.release());
    SortData();

    // A tempo of 0 or less is no tempo; the controller keeps its own.
    TAbstrIOController* controller = d_factory ? d_factory->GetAudioController() : nullptr;
    if (controller && block.Tempo > 0)
        controller->SetTempo(block.Tempo, -1);
}

}  // namespace kvcomp
