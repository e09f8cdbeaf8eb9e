// The time-ordered event list shared by the two event-vector bases: sorting,
// mending overlaps after an edit, and finding the event that covers a time
// with the looping settings.
#pragma once

#include <QString>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "abstrparameters.h"
#include "kvexport.h"

using TKVEventList = std::vector<TMEvent*>;

// The shortest duration an overlap fix leaves an event.
constexpr int kvMinFixedDuration = 120;

// Events of any kind by start time, stable, so events with equal start
// times keep their order of insertion. A list already in order (what a run
// appends) is left as it is: the sort's buffer, as large as the list, is
// then not needed.
template <class TEvent>
void kvSortByTime(std::vector<TEvent*>& events)
{
    const auto earlier = [](const TEvent* a, const TEvent* b) { return a->Time < b->Time; };
    if (!std::is_sorted(events.begin(), events.end(), earlier))
        std::stable_sort(events.begin(), events.end(), earlier);
}

KV_API void kvSortEvents(TKVEventList& events);
KV_API void kvInsertEvent(TKVEventList& events, TMEvent* event);
// How a pack (ctrl held) shortens the events before the changed one: each
// against the event after it, or (the chord and scale tracks, the textures,
// the themes, both meters and the kinds sharing the meters' fix-up) each
// that overlaps against the nearest later event that it did not overlap, so
// an event cut short does not become the limit of the ones before it.
enum class TKVTrimBefore { EachToNext, ToLastClear };
// With ctrl the changed event goes before the events that start where it
// does.
KV_API void kvFixEvents(TKVEventList& events, TMEvent* changed, bool ctrlHeld,
                        TKVTrimBefore trim = TKVTrimBefore::EachToNext);
KV_API TMEvent* kvRemoveEvent(TKVEventList& events, const TMEvent* event);
// Where the passes of a looped lookup begin: as "LoopOn" says (-1 from tick
// 0, else at the first event), or (the texture and theme algorithms) at the
// first event whatever "LoopOn" holds.
enum class TKVLoopOrigin { ByLoopOn, FirstEvent };
// The event covering `time`; `offset` (may be null) gets the distance from
// its start (0 when none covers it). Null for an empty list, a time before
// the origin, a span of no length, a pass beyond the loop count, or a gap.
KV_API const TMEvent* kvFindLoopedEvent(const TKVEventList& events, int time, bool looping,
                                        int loopOn, int loopCount, int* offset,
                                        TKVLoopOrigin from = TKVLoopOrigin::ByLoopOn);
// Sets "Time" (also named "Start") or "Duration" of an event of the list and
// mends the list; 1 when the name was known.
KV_API int kvSetEventProperty(TKVEventList& events, const TMEvent* event, const QString& name,
                              const QVariant& value, bool ctrlHeld,
                              TKVTrimBefore trim = TKVTrimBefore::EachToNext);

// The names of an event list's two editable properties: "Start" (index 0)
// and "Duration" (index 1); 0 for any other index.
KV_API int kvEventPropertyName(QString& name, int index);

class TMEIterator;

// An iterator over a snapshot of the list, deleted by the caller: what a
// kind's GetTMEventEnumerator answers, so a tool can list its events.
KV_API TMEIterator* kvNewEventIterator(const TKVEventList& events);
