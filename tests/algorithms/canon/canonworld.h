// What the canon's tests share: a root holding lead tracks and the canon's
// container with its followers, tracks that find the note sounding at a time
// and copy notes whole, an environment whose mappings a test can set, and the
// section form replaced while a test runs.
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "notetrackworld.h"
#include "themeparms.h"

// A note track as the canon meets it: the note sounding at a time with the
// notes starting with it, copies that keep the note, and the transforming
// properties recorded.
class CanonTrack : public FakeNoteTrack {
public:
    using FakeNoteTrack::FakeNoteTrack;
    int FindTMEvent(int time, TConstMEventVector& found) const override
    {
        for (const auto& n : Notes)
            if (n->Time <= time && time < n->Time + n->Duration) {
                for (const auto& m : Notes)
                    if (m->Time == n->Time)
                        found.push_back(m.get());
                return int(found.size());
            }
        return 0;
    }
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const override
    {
        CopyCalls.emplace_back(event, pitchMap);
        return new FakeNote(*static_cast<const FakeNote*>(event));
    }
    int SetTMEPropertyValue(const TMEvent* event, const QString& name, const QVariant& value) const override
    {
        Properties.emplace_back(name, value.isValid() ? value.toInt() : -1);
        if (name == QLatin1String("Transpose"))
            static_cast<FakeNote*>(const_cast<TMEvent*>(event))->Pitch += value.toInt();
        return 1;
    }
    int AddEventListener(TAbstrParameters* listener) const override
    {
        HeardBy.push_back(listener);
        return AcceptsListeners ? 1 : 0;
    }
    mutable std::vector<std::pair<QString, int>> Properties;
    mutable std::vector<TAbstrParameters*> HeardBy;
    bool AcceptsListeners = true;
};

// Answers a mapping of a variable from Values when it has one there; the
// record's value otherwise.
class MappingEnvironment : public FakeCompEnvironment {
public:
    std::map<int32_t, int32_t> Values;
    std::vector<int32_t> Requested;
    int32_t MapVariable(TVariableProperties& v) override
    {
        const auto found = Values.find(v.VariableIndex);
        return found == Values.end() ? v.Value : found->second;
    }
    void RequestTime(int32_t time) override { Requested.push_back(time); }
};

class CanonWorld : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Parent.Attributes[QStringLiteral("TicksPerBeat")] = 240;
        Parent.Attributes[QStringLiteral("BeatsPerMeasure")] = 4;
        Editor = kvcanon::TThemeParms::ShowSectionEditor;
        kvcanon::TThemeParms::ShowSectionEditor = [](const kvcanon::TThemeParms&, kvcanon::TThemeEvent&) {};
        Canon = std::make_unique<kvcanon::TThemeParms>(&Factory, kvcanon::kCanon, kvcanon::kCanonFlags);
    }
    void TearDown() override
    {
        kvcanon::TThemeParms::ShowSectionEditor = Editor;
        Canon.reset();
        NoteTrackWorld::TearDown();
    }
    // A track named `name` under `container` (the root by default).
    CanonTrack& Track(const char* name, FakeMusicObject* container = nullptr)
    {
        Tracks.push_back(std::make_unique<CanonTrack>());
        Nodes.push_back(std::make_unique<FakeMusicObject>(Tracks.back().get()));
        Nodes.back()->Name = QLatin1String(name);
        Tracks.back()->SetOwner(Nodes.back().get());
        (container ? *container : Parent).Adopt(*Nodes.back());
        return static_cast<CanonTrack&>(*Tracks.back());
    }
    // The canon's container placed under the root after the tracks so far.
    void PlaceCanon() { Place(*Canon); }
    kvcanon::TThemeEvent& Section(int time, int duration)
    {
        return *static_cast<kvcanon::TThemeEvent*>(Canon->NewTMEvent(time, duration));
    }
    int Index(kvcanon::TCanonVariable v) const { return Canon->Record(v).VariableIndex; }

    std::unique_ptr<kvcanon::TThemeParms> Canon;
    MappingEnvironment Mapping;
    void (*Editor)(const kvcanon::TThemeParms&, kvcanon::TThemeEvent&) = nullptr;
};
