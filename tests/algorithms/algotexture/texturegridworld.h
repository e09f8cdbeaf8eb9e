// What the algorithmic texture's tests share: the algorithm placed before
// note tracks under a parent, an environment whose strong beats and mapped
// "Micro Texture" a test chooses, and the event editor replaced while a test
// runs.
#pragma once

#include <functional>
#include <vector>

#include "notetrackworld.h"
#include "themeparms.h"

class TextureEnvironment : public FakeCompEnvironment {
public:
    std::function<bool(int)> Strong = [](int) { return false; };
    std::function<int32_t(int)> Column;  // none: the record's own value
    int Time = 0;
    bool IsStrongBeat() override { return Strong(Time); }
    int32_t MapVariable(TVariableProperties& v) override { return Column ? Column(Time) : v.Value; }
};

class TextureGridWorld : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<kvalgotexture::TThemeParms>(&Factory, kvalgotexture::kAlgoTexture,
                                                            kvalgotexture::kAlgoTextureFlags);
        Place(*Algo);
        Editor = kvalgotexture::TThemeParms::ShowEventEditor;
        kvalgotexture::TThemeParms::ShowEventEditor = [](const kvalgotexture::TThemeParms&,
                                                         kvalgotexture::TThemeEvent&) {};
    }
    void TearDown() override
    {
        kvalgotexture::TThemeParms::ShowEventEditor = Editor;
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // An event whose grid has one row per list of `rows`.
    kvalgotexture::TThemeEvent& AddEvent(int time, int duration, std::vector<std::vector<uint8_t>> rows)
    {
        auto* e = static_cast<kvalgotexture::TThemeEvent*>(Algo->NewTMEvent(time, duration));
        e->Fit(int(rows.size()), rows.empty() ? 1 : int(rows.front().size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                e->SetCell(int(r), int(c), rows[r][c]);
        return *e;
    }
    // The "Voice Count" a track gets at this step: 3 unless a constraint says otherwise.
    int VoicesOf(TAbstrParameters& track)
    {
        TVariableProperties v;
        v.Owner = &track;
        v.VariableIndex = Engine.RegisterVariable(QStringLiteral("Voice Count"));
        v.Value = 3;
        Steps.ConstraintCursor.clear();
        if (TAbstrAlgoParameters* first = Steps.GetNextConstraint(v))
            first->ApplyConstraints(Steps, v);
        return v.Value;
    }
    void Step(int time)
    {
        Steps.NewStep();
        Steps.Time = time;
        Algo->Compose(Steps, time);
    }
    // The voices of every track at each time.
    std::vector<std::vector<int>> Run(const std::vector<int>& times)
    {
        std::vector<std::vector<int>> out;
        for (int t : times) {
            Step(t);
            std::vector<int> voices;
            for (auto& track : Tracks)
                voices.push_back(VoicesOf(*track));
            out.push_back(voices);
        }
        return out;
    }

    TextureEnvironment Steps;
    std::unique_ptr<kvalgotexture::TThemeParms> Algo;
    void (*Editor)(const kvalgotexture::TThemeParms&, kvalgotexture::TThemeEvent&) = nullptr;
};
