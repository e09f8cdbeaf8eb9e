// The base of the track kinds whose events are 12-byte records at a single
// tick (the controller and tempo tracks): the owned, time-sorted event list
// that the compose worker appends to while the main thread draws, plays,
// copies and edits it, the range operations of the edit commands, and the
// walks of the MIDI file export and of playback. The kind says how one event
// becomes a MIDI record.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "absmusicform.h"
#include "abstriodevice.h"
#include "kveventvector.h"
#include "kvparameters.h"
#include "kvtrackparts.h"
#include "objectdialog.h"

template <class TEvent>
class TKVEventTrack : public TKVParameters {
    static_assert(std::is_base_of_v<TMEvent, TEvent> && sizeof(TEvent) == 12 &&
                      std::is_trivially_destructible_v<TEvent>,
                  "a track event is a plain 12-byte record that begins with its time and duration");

public:
    TKVEventTrack(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
        : TKVParameters(factory, parmTypeID, parmTypeFlags)
    {
        Events.reserve(256);
    }
    ~TKVEventTrack() override
    {
        TObjectDialog::CloseFor(this);
        ClearEvents();
    }

    // Whoever walks or changes Events holds this lock; it is never held
    // while the environment, a device or a dialog is called.
    std::unique_lock<std::recursive_mutex> LockEvents() const
    {
        return std::unique_lock<std::recursive_mutex>(EventsLock);
    }

    // Copies of the events, in list order, for readers outside the lock.
    std::vector<TEvent> EventsCopy() const
    {
        auto lock = LockEvents();
        std::vector<TEvent> out;
        out.reserve(Events.size());
        for (const TEvent* e : Events)
            out.push_back(*e);
        return out;
    }
    int EventCount() const
    {
        auto lock = LockEvents();
        return int(Events.size());
    }
    // A run appends its events one at a time: one allocation each.
    void AppendEvent(const TEvent& event) const
    {
        auto made = std::make_unique<TEvent>(event);
        auto lock = LockEvents();
        if (Events.size() == Events.capacity())
            Events.reserve(std::max<size_t>(16, 2 * Events.capacity()));
        Events.push_back(made.release());
    }
    // All or none: every record is made before the list changes.
    void AppendEvents(const std::vector<TEvent>& events) const
    {
        std::vector<std::unique_ptr<TEvent>> made;
        made.reserve(events.size());
        for (const TEvent& e : events)
            made.push_back(std::make_unique<TEvent>(e));
        auto lock = LockEvents();
        // Room is made before the list changes (so nothing fails half way),
        // growing by doubling: a run appends one event at a time, and an
        // exact reserve would copy the whole list at every append.
        if (Events.capacity() - Events.size() < made.size())
            Events.reserve(std::max(Events.size() + made.size(), 2 * Events.capacity()));
        for (auto& e : made)
            Events.push_back(e.release());
    }
    void ClearEvents() const
    {
        auto lock = LockEvents();
        for (TEvent* e : Events)
            delete e;
        Events.clear();
    }
    // Stable, so the events of one tick keep the order they were made in.
    void SortEvents() const
    {
        auto lock = LockEvents();
        kvSortByTime(Events);
    }

    void SetOwner(TAbstrMusicObject* owner) override
    {
        TKVParameters::SetOwner(owner);
        kvSetTrackDisplayInfo(owner);
    }
    void PostCompose(TAbstrCompEnvironment&, int) override { SortEvents(); }

    void CopyTMEventRange(TMEventVector& out, int start, int end) const override
    {
        auto lock = LockEvents();
        for (const TEvent* e : Events) {
            if (e->Time >= end)
                break;
            if (e->Time < start)
                continue;
            auto* copy = new TEvent(*e);
            copy->Time = Shifted(e->Time, -int64_t(start));
            out.push_back(copy);
        }
    }
    void DeleteTMEventRange(int start, int end) const override
    {
        auto lock = LockEvents();
        auto kept = Events.begin();
        for (TEvent* e : Events) {
            if (e->Time >= start && e->Time < end)
                delete e;
            else
                *kept++ = e;
        }
        Events.erase(kept, Events.end());
    }
    // The given events are the same kind's copies (the clipboard and the undo
    // buffer paste only into the kind they copied from).
    void PasteTMEvents(TMEventVector& events, int start, int end) const override
    {
        {
            auto lock = LockEvents();
            for (const TMEvent* e : events) {
                if (!e)
                    continue;
                if (int64_t(e->Time) + start >= end)
                    break;
                auto* copy = new TEvent(*static_cast<const TEvent*>(e));
                copy->Time = Shifted(e->Time, start);
                Events.push_back(copy);
            }
        }
        SortEvents();
    }
    TMEvent* NewTMEvent(int, int) const override { return nullptr; }
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t) const override
    {
        return event ? new TEvent(*static_cast<const TEvent*>(event)) : nullptr;
    }
    void DeleteTMEvent(const TMEvent* event) const override
    {
        if (!event)
            return;
        auto lock = LockEvents();
        const auto it = std::find(Events.begin(), Events.end(), event);
        if (it == Events.end())
            return;
        delete *it;
        Events.erase(it);
    }
    // An event covers Time <= time < Time + Duration; every event of these
    // kinds has no length, so none is ever found.
    int FindTMEvent(int time, TConstMEventVector& found) const override
    {
        if (time < 0)
            return 0;
        auto lock = LockEvents();
        for (size_t i = 0; i < Events.size(); ++i) {
            if (!Covers(*Events[i], time))
                continue;
            found.push_back(Events[i]);
            for (size_t j = i + 1; j < Events.size() && Events[j]->Time == Events[i]->Time; ++j)
                found.push_back(Events[j]);
            return 1;
        }
        return 0;
    }
    const TMEvent* FindTMEvent(int time, bool) const override
    {
        if (time < 0)
            return nullptr;
        auto lock = LockEvents();
        for (const TEvent* e : Events)
            if (Covers(*e, time))
                return e;
        return nullptr;
    }
    TMEvent* FindTMEvent(const TEventPosition&) const override { return nullptr; }
    TMEvent* GetCurrentTMEvent() const override { return nullptr; }
    void EditTMEvent(const TMEvent*) const override {}

protected:
    // Fills the MIDI record of one event; false leaves the event out.
    virtual bool FillRecord(const TEvent& event, MidiEvent& record) const = 0;

    // The file export: a new array of the records of the events, in list
    // order; the count, 0 (and no array) when there is none.
    int ExportRecords(MidiEvent** out) const
    {
        std::vector<MidiEvent> records;
        {
            auto lock = LockEvents();
            records.reserve(Events.size());
            for (const TEvent* e : Events) {
                MidiEvent record;
                if (FillRecord(*e, record))
                    records.push_back(record);
            }
        }
        if (records.empty())
            return 0;
        auto* array = new MidiEvent[records.size()];
        std::copy(records.begin(), records.end(), array);
        if (out)
            *out = array;
        else
            delete[] array;
        return int(records.size());
    }

    // A vertical line in the row for each event with from <= Time <= to, as
    // high as the event's level (0..1 of the row less 5 pixels), with the
    // canvas's pen.
    void DrawEventLines(TAbstrMusicForm& view, const QRect& row, int from, int to,
                        double (*level)(const TEvent&)) const
    {
        const int bottom = row.bottom();
        const double span = double(row.height() - 5);
        auto lock = LockEvents();
        for (const TEvent* e : Events) {
            if (e->Time > to)
                break;
            if (e->Time >= from)
                view.DrawVerticalLine(row, e, e->Time, int(double(bottom) - span * level(*e)));
        }
    }

    // Playback: a record from the output port of the track's instrument for
    // each event with start <= Time < end, into the play set.
    void PlayRecords(TMidiEventSet& set, int start, int end) const
    {
        TAbstrInstrument* instrument = GetInstrument();
        TAbstrIODevice* device = instrument ? instrument->GetOutputDevice() : nullptr;
        if (!device)
            return;
        std::vector<MidiEvent> records;
        {
            auto lock = LockEvents();
            for (const TEvent* e : Events) {
                MidiEvent record;
                if (e->Time >= start && e->Time < end && FillRecord(*e, record))
                    records.push_back(record);
            }
        }
        for (const MidiEvent& record : records) {
            MidiEvent* fresh = device->NewEvent();
            if (!fresh)
                return;  // the port's pool is exhausted
            *fresh = record;
            set.insert(fresh);
        }
    }

    // Owned events; every change, and every read off the main thread,
    // holds EventsLock.
    mutable std::vector<TEvent*> Events;
    mutable std::recursive_mutex EventsLock;

private:
    static bool Covers(const TEvent& e, int time)
    {
        return e.Time <= time && int64_t(time) < int64_t(e.Time) + e.Duration;
    }
    static int32_t Shifted(int32_t time, int64_t by)
    {
        return int32_t(std::clamp<int64_t>(int64_t(time) + by, INT32_MIN, INT32_MAX));
    }
};
