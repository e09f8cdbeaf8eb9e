// A composition engine for tests: a variable registry (names compared
// without regard to case) and the environment it hands out; composing does
// nothing.
#pragma once

#include <QString>
#include <vector>

#include "abstrcompenv.h"

class FakeCompositionEngine : public TAbstrCompositionEngine {
public:
    std::vector<QString> Variables;
    std::vector<TAbstrAlgoParameters*> Algorithms;  // AddAlgorithm calls
    TAbstrCompEnvironment* Environment = nullptr;   // not owned

    // The seven variables the real engine registers first, at its indexes.
    void RegisterBuiltInVariables()
    {
        for (const char* name : {"Pitch", "Voice Count", "Chordal Intervals", "Volume", "Duration",
                                 "Articulation", "Probability"})
            RegisterVariable(QString::fromLatin1(name));
    }
    int RegisterVariable(const QString& name) override
    {
        const int known = FindVariable(name);
        if (known >= 0)
            return known;
        Variables.push_back(name);
        return int(Variables.size()) - 1;
    }
    int GetVariableCount() override { return int(Variables.size()); }
    const QString* GetVariableName(int index) override
    {
        if (index < 0 || size_t(index) >= Variables.size())
            return nullptr;
        return &Variables[size_t(index)];
    }
    int FindVariable(const QString& name) override
    {
        for (size_t i = 0; i < Variables.size(); ++i)
            if (Variables[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    void AddAlgorithm(TAbstrAlgoParameters* algo) override { Algorithms.push_back(algo); }
    void ComposeAll(TAbstrMusicObject*, int, int, bool) override {}
    void ComposeSelected(std::vector<TAbstrParameters*>&, int, int, bool) override {}
    void PushEnvironment() override {}
    void PopEnvironment() override {}
    TAbstrCompEnvironment* GetEnvironment() override { return Environment; }
    void Stop() override {}
    bool IsComposing(TAbstrMusicObject*) override { return false; }
    void Reserved() override {}
};
