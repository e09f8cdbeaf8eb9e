// The time-ordered event list of the event-vector bases: see kveventvector.h.
#include "kveventvector.h"

#include "meiterator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Start plus length, clamped so that a damaged event cannot overflow.
int32_t clampedEnd(int64_t start, int64_t length)
{
    const int64_t end = start + length;
    if (end > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (end < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(end);
}

int32_t fixedDuration(int64_t from, int64_t to)
{
    const int64_t d = to - from;
    return d < kvMinFixedDuration ? kvMinFixedDuration : int32_t(std::min<int64_t>(d, INT32_MAX));
}

}  // namespace

void kvSortEvents(TKVEventList& events)
{
    kvSortByTime(events);
}

void kvInsertEvent(TKVEventList& events, TMEvent* event)
{
    if (!event)
        return;
    events.push_back(event);
    kvSortEvents(events);
}

// Without ctrl only the changed event and those after it are shortened; with
// ctrl the earlier ones are shortened and the later ones packed behind it.
// An overlap shorter than the minimum duration stays.
void kvFixEvents(TKVEventList& events, TMEvent* changed, bool ctrlHeld, TKVTrimBefore trim)
{
    if (events.size() < 2)
        return;
    kvSortEvents(events);
    auto found = std::find(events.begin(), events.end(), changed);
    if (found == events.end())
        return;
    // With ctrl an event put where others start goes before them: it was
    // put there, so they are the ones packed on behind it (else the walk
    // back would cut them to the shortest length under it).
    while (ctrlHeld && found != events.begin() && (*(found - 1))->Time == changed->Time) {
        std::iter_swap(found - 1, found);
        --found;
    }
    const size_t at = size_t(found - events.begin());
    if (!ctrlHeld) {
        TMEvent* prev = changed;
        for (size_t i = at + 1; i < events.size(); ++i) {
            TMEvent* cur = events[i];
            if (int64_t(cur->Time) < int64_t(prev->Time) + prev->Duration)
                prev->Duration = fixedDuration(prev->Time, cur->Time);
            prev = cur;
        }
        return;
    }
    TMEvent* next = changed;
    for (size_t i = at; i-- > 0;) {
        TMEvent* cur = events[i];
        const bool overlaps = int64_t(cur->Time) + cur->Duration > next->Time;
        if (overlaps)
            cur->Duration = fixedDuration(cur->Time, next->Time);
        if (!overlaps || trim == TKVTrimBefore::EachToNext)
            next = cur;
    }
    TMEvent* prev = changed;
    for (size_t i = at + 1; i < events.size(); ++i) {
        TMEvent* cur = events[i];
        cur->Time = clampedEnd(prev->Time, prev->Duration);
        prev = cur;
    }
}

TMEvent* kvRemoveEvent(TKVEventList& events, const TMEvent* event)
{
    const auto found = std::find(events.begin(), events.end(), event);
    if (found == events.end())
        return nullptr;
    TMEvent* removed = *found;
    events.erase(found);
    return removed;
}

const TMEvent* kvFindLoopedEvent(const TKVEventList& events, int time, bool looping, int loopOn,
                                 int loopCount, int* offset, TKVLoopOrigin from)
{
    if (offset)
        *offset = 0;
    if (events.empty())
        return nullptr;
    const bool loop = looping && loopOn != 0;
    const int64_t origin = loopOn < 0 && from == TKVLoopOrigin::ByLoopOn ? 0 : events.front()->Time;
    const int64_t rel = int64_t(time) - origin;
    if (rel < 0)
        return nullptr;
    const TMEvent* last = events.back();
    const int64_t span = int64_t(last->Time) + last->Duration - origin;
    if (span <= 0)
        return nullptr;  // nothing to cover, and no pass length to divide by
    if (rel >= span && !(loop && (loopCount == 0 || rel / span < loopCount)))
        return nullptr;
    const int64_t u = origin + rel % span;
    for (const TMEvent* e : events)
        if (e->Time <= u && u < int64_t(e->Time) + e->Duration) {
            if (offset)
                *offset = int(u - e->Time);
            return e;
        }
    return nullptr;
}

// Only events the list holds are changed: a pointer from elsewhere is not
// this object's to write.
int kvSetEventProperty(TKVEventList& events, const TMEvent* event, const QString& name,
                       const QVariant& value, bool ctrlHeld, TKVTrimBefore trim)
{
    const auto found = std::find(events.begin(), events.end(), event);
    if (!event || found == events.end())
        return 0;
    TMEvent* e = *found;
    int known = 0;
    if (name.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Start"), Qt::CaseInsensitive) == 0) {
        e->Time = value.toInt();
        known = 1;
    } else if (name.compare(QLatin1String("Duration"), Qt::CaseInsensitive) == 0) {
        e->Duration = value.toInt();
        known = 1;
    }
    kvFixEvents(events, e, ctrlHeld, trim);
    return known;
}

int kvEventPropertyName(QString& name, int index)
{
    if (index == 0)
        name = QStringLiteral("Start");
    else if (index == 1)
        name = QStringLiteral("Duration");
    else
        return 0;
    return 1;
}

namespace {

class TEventListIterator : public TMEIterator {
public:
    explicit TEventListIterator(TKVEventList events) : Events(std::move(events)) {}
    TMEvent* First() override { return At(0); }
    TMEvent* Next() override { return At(Index + 1); }
    TMEvent* Find(int time) override
    {
        size_t i = 0;
        while (i < Events.size() && Events[i]->Time < time)
            ++i;
        return At(i);
    }
    TMEvent* Current() override { return Index < Events.size() ? Events[Index] : nullptr; }

private:
    TMEvent* At(size_t index)
    {
        Index = std::min(index, Events.size());
        return Current();
    }
    TKVEventList Events;
    size_t Index = 0;
};

}  // namespace

TMEIterator* kvNewEventIterator(const TKVEventList& events)
{
    return new TEventListIterator(events);
}
