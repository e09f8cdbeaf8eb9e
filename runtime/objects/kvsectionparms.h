// The members that the kinds holding named, coloured sections on a time line
// share unchanged (held notes, fixed voicings, layer groups, comments): an
// owner kept without a control-variable list, copies made through the state
// block, a Signal that only passes on, the constraint that ends a mapping
// with 0, the sorted insert, the property edit and the editing of a section,
// freeing the sections by their own type, and the drawing of the sections as
// blocks.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "bytestream.h"
#include "kveventvector.h"
#include "kvexport.h"
#include "kvparameters.h"
#include "meiterator.h"

class TAbstrCompEnvironment;
class TAbstrMusicForm;

// The display record a section-holding object hands its owner.
constexpr TDataDisplayInfo kvSectionDisplayInfo{0x7DA8FF, 0x80FF00, 0, 0};

// A Windows colour value (red in the low byte) as a Qt colour.
KV_API QColor kvWindowsColor(int32_t value);
// The brush style of a display record's flag byte.
KV_API Qt::BrushStyle kvBrushStyle(uint8_t flag);

// SetOwner without the control-variable list (so the object controls no
// variable): stores the owner as TKVParameters does and hands a new owner
// kvSectionDisplayInfo. For kinds over any parameter base.
inline void kvSetOwnerWithoutVariables(TKVParameters& parms, TAbstrMusicObject* owner)
{
    parms.TKVParameters::SetOwner(owner);
    if (owner)
        owner->SetDisplayInfo(kvSectionDisplayInfo);
}

// The parameter objects of the note tracks of `node`'s subtree, depth first
// in child order; none for null.
KV_API std::vector<TAbstrParameters*> kvNoteTracksUnder(TAbstrMusicObject* node);

// What the drawing needs of a section besides its times.
struct TKVSectionLabel {
    const QString* Name;
    int32_t Color;
};
using TKVSectionLabelOf = std::function<TKVSectionLabel(const TMEvent*)>;

// Each section of `events` that overlaps [from, to) as a block in its colour
// with `picture` at its start (the record's brush style, the picture merged
// with the brush) and its name after the picture; stops at the first section
// that starts at or after `to`. Nothing without the view's canvas.
KV_API void kvDisplaySectionsWith(TAbstrMusicForm& view, const TDataDisplayInfo& info,
                                  const QRect& row, int from, int to, const QImage& picture,
                                  const TKVEventList& events, const TKVSectionLabelOf& labelOf);

// The same over sections of one record type with `Name` and `Color`.
template <class TSection>
void kvDisplaySections(TAbstrMusicForm& view, const TDataDisplayInfo& info, const QRect& row,
                       int from, int to, const QImage& picture, const TKVEventList& events)
{
    kvDisplaySectionsWith(view, info, row, from, to, picture, events, [](const TMEvent* e) {
        const auto* s = static_cast<const TSection*>(e);
        return TKVSectionLabel{&s->Name, s->Color};
    });
}

// The constraint that ends a mapping with no value: the rest of v's chain
// runs first (none counts as 1); when it answers non-zero v's Value becomes
// 0. Always 0, so the environment stops there: a track asking for
// "Voice Count" starts no note.
KV_API int kvApplyZeroConstraint(TAbstrCompEnvironment& env, TVariableProperties& v);

// The block of version 501 of the kinds that keep one flag per note track
// and only their sections' times (held notes, layer groups): the loop
// settings widened to 32 bits, a reserved word, the flags as int16, a zero
// word, then each section's time and duration.
constexpr int32_t kvTrackFlagsLayout = 501;
struct TKVTrackFlagsBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t Reserved = 0;
    std::vector<bool> Flags;
    std::vector<std::pair<int32_t, int32_t>> Sections;  // time, duration
};
KV_API void kvWriteTrackFlagsBlock(KVByteWriter& w, const TKVTrackFlagsBlock& b);
// The fields after the version word; EStreamError when a count does not fit.
KV_API TKVTrackFlagsBlock kvReadTrackFlagsBlock(KVByteReader& r);

// A new object of the source's class, type id and flag word, filled by
// reading the source's own state block; what the block does not hold keeps
// the values of the copy's constructor (picture, engine variable indexes).
template <class TKind>
TKind* kvCloneThroughBlock(const TKind& source)
{
    auto copy = std::make_unique<TKind>(TKVParameters::d_factory, source.GetParmTypeID(),
                                        source.GetParmTypeFlags());
    unsigned char* buffer = nullptr;
    const int size = source.SaveToStream(&buffer, 0);
    const std::unique_ptr<unsigned char[]> owned(buffer);
    copy->LoadFromStream(buffer, size);
    return copy.release();
}

// The shared members over a kind's base, TKVParameters or TKVAlgoParameters,
// and its section record TSection (a TMEvent with `Name` and `Color`, freed
// through its own type). The worker reads the sections while the main thread
// may change them: a change takes LockSections(), and so does every read on
// the worker.
template <class TBase, class TSection>
class TKVSectionParms : public TBase {
public:
    using TBase::TBase;
    ~TKVSectionParms() override { FreeEvents(); }

    // Keeps the owner without the control-variable list, so the object
    // controls no variable, and hands a new owner kvSectionDisplayInfo.
    void SetOwner(TAbstrMusicObject* owner) override { kvSetOwnerWithoutVariables(*this, owner); }
    // Every code is passed on by the container.
    int Signal(TAMOCodes::AMOEvent, int) const override { return 1; }

    // Removes and frees a section of this object; any other pointer is left.
    void DeleteTMEvent(const TMEvent* event) const override
    {
        auto lock = LockSections();
        if (TMEvent* removed = kvRemoveEvent(Events, event))
            delete static_cast<TSection*>(removed);
    }
    int FindTMEvent(int, TConstMEventVector&) const override { return 0; }
    // The view looks sections up while a run does: FoundOffset is set under
    // the lock, and the run reads it before letting go.
    const TMEvent* FindTMEvent(int time, bool looping) const override
    {
        auto lock = LockSections();
        return kvFindLoopedEvent(Events, time, looping, this->LoopOn, this->LoopCount,
                                 &FoundOffset);
    }
    TMEvent* FindTMEvent(const TEventPosition&) const override { return nullptr; }
    // The section is found under the lock and its editor shown outside it:
    // a run must not wait on the lock while the user edits.
    void EditTMEvent(const TMEvent* event) const override
    {
        TSection* section = nullptr;
        {
            auto lock = LockSections();
            const auto found = std::find(Events.begin(), Events.end(), event);
            if (found == Events.end())
                return;
            section = static_cast<TSection*>(*found);
        }
        EditSection(*section);
    }
    // For listing the sections (the tool's info); the caller deletes it.
    TMEIterator* GetTMEventEnumerator() const override { return kvNewEventIterator(Events); }
    int GetTMEPropertyCount() const override { return 2; }
    // "Time" or "Duration", then the list re-sorted and its overlaps mended
    // from the changed section on, the earlier ones by the kind's PackTrim.
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override
    {
        auto lock = LockSections();
        return kvSetEventProperty(Events, event, name, value,
                                  this->TMEventEditMode.Contains(TShiftState::ssCtrl), PackTrim);
    }
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override
    {
        kvDisplaySections<TSection>(view, info, row, from, to, this->Bitmap, Events);
    }

    int SectionCount() const { return int(Events.size()); }
    TSection* SectionAt(int index) const
    {
        return index >= 0 && size_t(index) < Events.size()
                   ? static_cast<TSection*>(Events[size_t(index)])
                   : nullptr;
    }
    std::unique_lock<std::recursive_mutex> LockSections() const
    {
        return std::unique_lock<std::recursive_mutex>(SectionLock);
    }

protected:
    // The kind's editor on one of its sections; none by default.
    virtual void EditSection(TSection&) const {}
    // Takes `section` into the list at its place in start-time order; no
    // dialog opens.
    TSection* InsertSection(TSection* section) const
    {
        auto lock = LockSections();
        kvInsertEvent(Events, section);
        return section;
    }
    // The block of version 501 with this object's loop settings and section
    // times, `reserved` and `flags`.
    int SaveTrackFlagsBlock(unsigned char** buffer, int32_t reserved, const std::vector<bool>& flags) const
    {
        auto lock = LockSections();
        TKVTrackFlagsBlock b{this->LoopOn, this->LoopCount, reserved, flags, {}};
        for (const TMEvent* e : Events)
            b.Sections.emplace_back(e->Time, e->Duration);
        KVByteWriter w;
        w.WriteI32(kvTrackFlagsLayout);
        kvWriteTrackFlagsBlock(w, b);
        if (buffer)
            *buffer = w.TakeArray();
        return w.Size();
    }
    // Reads such a block: another version changes nothing and answers
    // false; a damaged one (also one too short for its version) throws before anything changes. The loop settings
    // and the sections (new records, named `name` when given) are taken
    // here, the reserved word and the flags are the caller's.
    bool LoadTrackFlagsBlock(unsigned char* buffer, int size, int32_t& reserved, std::vector<bool>& flags,
                             const QString* name = nullptr)
    {
        KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
        if (r.ReadI32() != kvTrackFlagsLayout)
            return false;
        TKVTrackFlagsBlock b = kvReadTrackFlagsBlock(r);
        auto lock = LockSections();
        FreeEvents();
        this->LoopOn = b.LoopOn;
        this->LoopCount = b.LoopCount;
        reserved = b.Reserved;
        flags = std::move(b.Flags);
        for (const auto& s : b.Sections) {
            auto* section = new TSection;
            section->Time = s.first;
            section->Duration = s.second;
            if (name)
                section->Name = *name;
            Events.push_back(section);
        }
        return true;
    }
    // Frees every section and empties the list.
    void FreeEvents() const
    {
        auto lock = LockSections();
        for (TMEvent* e : Events)
            delete static_cast<TSection*>(e);
        Events.clear();
    }

    mutable TKVEventList Events;
    mutable int FoundOffset = 0;  // from the found section's start to the looked-up time
    mutable std::recursive_mutex SectionLock;
    // How a pack shortens the sections before the moved one; the meters and
    // the kinds that share their fix-up set ToLastClear in their constructor.
    TKVTrimBefore PackTrim = TKVTrimBefore::EachToNext;
};
