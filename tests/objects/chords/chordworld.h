// Test helpers of the chord and scale tracks: a database with a few chord
// and scale types and a scripted progression repository, a factory that
// hands it out, a message sink that runs a script in place of each modal
// dialog, and a probe that opens the track's fields.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QTest>
#include <cstring>
#include <functional>
#include <vector>

#include "abstrcompenv.h"
#include "chordevent.h"
#include "chordparms.h"
#include "fakecompenv.h"
#include "fakedbconnect.h"
#include "fakefactory.h"
#include "kvmessages.h"
#include "objects/objectfakes.h"
#include "scriptedsink.h"

namespace chordtest {

struct TypeRecord {
    int Id;
    QString Name;
    std::vector<int> Intervals;
};

class ChordDB : public FakeDBConnect {
public:
    std::vector<TypeRecord> Chords = {{1, "maj", {0, 4, 7}}, {2, "m", {0, 3, 7}}, {9, "7", {0, 4, 7, 10}}};
    std::vector<TypeRecord> Scales = {{8, "Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
                                      {13, "Whole Tone", {0, 2, 4, 6, 8, 10}}};
    // The stored progression the user picks; none when ChosenID is 0.
    int ChosenID = 0;
    QString ChosenName;
    std::vector<TCEChordEvent> Chosen;
    int LoadCalls = 0;
    // What SaveProgression was given.
    QString SavedName;
    std::vector<QString> SavedEventNames;
    std::vector<int> SavedTimes;

    void FillChordList(QListWidget* list) override { fill(Chords, list); }
    void FillScaleList(QListWidget* list) override { fill(Scales, list); }
    void GetChordPitches(int id, int16_t root, TPitchList& pitches) override { lookUp(Chords, id, root, pitches); }
    void GetScalePitches(int id, int16_t root, TPitchList& pitches) override { lookUp(Scales, id, root, pitches); }
    int LoadProgression(TAbstrFactory*, QString& name, TChordEventList* events) override
    {
        ++LoadCalls;
        if (ChosenID == 0)
            return 0;
        for (const TCEChordEvent& e : Chosen)
            events->push_back(kvNewChordEvent(e, QStringLiteral("loaded")));
        name = ChosenName;
        return ChosenID;
    }
    int SaveProgression(TAbstrFactory*, TAbstrParameters*, TChordEventList* events, const QString& name) override
    {
        SavedName = name;
        for (const TCEChordEvent* e : *events) {
            SavedEventNames.push_back(e->Name());
            SavedTimes.push_back(e->Time);
        }
        return 1;
    }

private:
    static void fill(const std::vector<TypeRecord>& records, QListWidget* list)
    {
        list->clear();
        for (const TypeRecord& r : records) {
            auto* item = new QListWidgetItem(r.Name, list);
            item->setData(Qt::UserRole, r.Id);
        }
    }
    static void lookUp(const std::vector<TypeRecord>& records, int id, int16_t root, TPitchList& pitches)
    {
        pitches.clear();
        for (const TypeRecord& r : records)
            if (r.Id == id)
                for (int i : r.Intervals)
                    pitches.push_back(int16_t(root + i));
    }
};

struct World {
    ChordDB Database;
    FakeFactory Factory;
    ScriptedSink Sink;
    KVMessageSink* OldSink = nullptr;
    World()
    {
        Factory.DBConnection = &Database;
        TKVParameters::d_factory = &Factory;
        OldSink = kvSetMessageSink(&Sink);
    }
    ~World()
    {
        kvSetMessageSink(OldSink);
        TKVParameters::d_factory = nullptr;
    }
};

// As the modal run would show a form: laid out and on the screen, so clicks
// land.
inline void ShowForm(QDialog* dialog)
{
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
}

inline void ClickItem(QListWidget* list, int row)
{
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// A script for the sink in place of the modal run of an event editor: the
// dialog must be a TForm with the caption; the steps run on the shown form,
// then "Ok" (or "Cancel") is clicked.
template <class TForm>
std::function<void(QDialog*)> FormScript(const char* caption, std::function<void(TForm&)> steps, bool confirm)
{
    return [caption, steps, confirm](QDialog* dialog) {
        auto* form = dynamic_cast<TForm*>(dialog);
        EXPECT_TRUE(form);
        if (!form)
            return;
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(caption));
        ShowForm(form);
        if (steps)
            steps(*form);
        QTest::mouseClick(confirm ? form->OkayButton : form->CancelButton, Qt::LeftButton);
    };
}

// The fields of an event record, for building events and comparing them.
inline TCEChordEvent Fields(int time, int duration, int chordID = 1, int16_t chordRoot = 0,
                            int scaleID = -1, int16_t scaleRoot = -1, int16_t altBass = -1)
{
    TCEChordEvent e;
    e.Time = time;
    e.Duration = duration;
    e.ChordID = chordID;
    e.ChordRoot = chordRoot;
    e.ScaleID = scaleID;
    e.ScaleRoot = scaleRoot;
    e.AltBass = altBass;
    return e;
}

// One event of a state block as the layout gives it, written by hand at its
// offset: the 22-byte record, L, the name, 0.
inline void PutEvent(BlockBuilder& b, int at, const TCEChordEvent& e, const char* name)
{
    b.I32(at, e.Time);
    b.I32(at + 4, e.Duration);
    b.I32(at + 8, e.ChordID);
    b.I32(at + 12, e.ScaleID);
    b.I16(at + 16, e.ScaleRoot);
    b.I16(at + 18, e.ChordRoot);
    b.I16(at + 20, e.AltBass);
    b.I32(at + 22, int32_t(std::strlen(name) + 1));
    b.Text(at + 26, name);
    b.U8(at + 26 + int(std::strlen(name)), 0);
}

template <class TBase>
class Probe : public TBase {
public:
    Probe(int typeID, int flags) : TBase(TKVParameters::d_factory, typeID, flags) {}

    using TBase::EndTime;
    using TBase::Events;
    using TBase::LoopCount;
    using TBase::LoopOn;

    TCEChordEvent* At(size_t i) const { return static_cast<TCEChordEvent*>(Events.at(i)); }
    // Takes an event as a progression or a read would, without a dialog.
    TCEChordEvent* Add(const TCEChordEvent& fields, const QString& name = QString())
    {
        TCEChordEvent* e = kvNewChordEvent(fields, name);
        Events.push_back(e);
        return e;
    }
    std::vector<std::pair<int, int>> Spans() const
    {
        std::vector<std::pair<int, int>> out;
        for (const TMEvent* e : Events)
            out.emplace_back(e->Time, e->Duration);
        return out;
    }
    void Loop(int on, int count)
    {
        LoopOn = int16_t(on);
        LoopCount = int16_t(count);
    }
    QByteArray Block() const
    {
        unsigned char* raw = nullptr;
        const int size = this->SaveToStream(&raw, 0);
        return TakeBlock(raw, size);
    }
    void Load(QByteArray bytes)
    {
        this->LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    }
};

using ChordProbe = Probe<kvchords::TChordParms>;

// Records what a track hands the environment.
class HarmonyRecorder : public FakeCompEnvironment {
public:
    struct Call {
        const char* What;
        int A, B, C;
        TPitchList Pitches;
        bool operator==(const Call& o) const
        {
            return QByteArray(What) == QByteArray(o.What) && A == o.A && B == o.B && C == o.C &&
                   Pitches == o.Pitches;
        }
    };
    std::vector<Call> Calls;

    void SetChordByID(int32_t id, int16_t root, int16_t bass, int32_t key) override
    {
        Calls.push_back({"ChordByID", id, root, bass, {}});
        (void)key;
    }
    void SetChordPitches(int16_t bass, const TPitchList& pitches) override
    {
        Calls.push_back({"ChordPitches", bass, 0, 0, pitches});
    }
    void SetScaleByID(int32_t id, int16_t root, int32_t key) override
    {
        Calls.push_back({"ScaleByID", id, root, key, {}});
    }
    void SetScalePitches(const TPitchList& pitches) override { Calls.push_back({"ScalePitches", 0, 0, 0, pitches}); }
};

inline std::ostream& operator<<(std::ostream& os, const HarmonyRecorder::Call& c)
{
    os << c.What << '(' << c.A << ',' << c.B << ',' << c.C << ") {";
    for (int16_t p : c.Pitches)
        os << p << ' ';
    return os << '}';
}

}  // namespace chordtest
