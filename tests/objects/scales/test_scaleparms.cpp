// The scale track: what differs from the chord progression track (its
// compose sets only the scale, no progression commands, new events on C,
// no event copy, the "Scale" form), driven offscreen like the chord form.
#include <gtest/gtest.h>

#include <QLibrary>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "chordworld.h"
#include "kvtestpaths.h"
#include "progchordfrm.h"
#include "qtenvironment.h"
#include "scaleparms.h"

using namespace chordtest;
using kvscales::kScaleFlags;
using kvscales::kScaleTypeID;
using kvscales::TProgChordForm;
using kvscales::TScaleParms;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_scales"));

using ScaleProbe = Probe<TScaleParms>;

// Each test gets a fresh World together with a scale track built with the scale type id and flags.
class ScaleTrack : public ::testing::Test {
protected:
    World W;
    ScaleProbe Track{kScaleTypeID, kScaleFlags};

    void Script(std::function<void(TProgChordForm&)> steps, bool confirm = true)
    {
        // The script runs on the dialog titled "Scale"; unless confirm is false, the dialog is
        // confirmed after the steps.
        W.Sink.Script = FormScript<TProgChordForm>("Scale", std::move(steps), confirm);
    }
};

TEST_F(ScaleTrack, ComposeSetsTheScaleOnlyAndLeavesTheChord)
{
    // The last two arguments are the scale id and its root, so each event's pitch list is the
    // scale's steps moved up by the root.
    Track.Add(Fields(0, 1920, 0, 0, 8, 2));     // harmonic minor on D
    Track.Add(Fields(1920, 1920, 0, 0, 13, 7));  // whole tone on G
    Track.Add(Fields(3840, 960, 0, 0, -1, 0));   // no scale
    HarmonyRecorder env;
    // The range 0–4800 ends exactly where the last event (3840 + 960) ends.
    Track.PreCompose(env, 0, 4800);
    using Call = HarmonyRecorder::Call;
    struct Case {
        const char* name;
        int loopOn, time;
        std::vector<Call> calls;
    };
    // The first case at 2000 falls in the G event (1920–3840), and its pitches are 7 plus 0, 2, 4,
    // 6, 8, 10. The times are not in order, so each Compose finds its event from the time alone.
    // Scale −1 sends an empty pitch list, while 5000 lies past every event, and with looping off
    // it falls back to ScaleByID −1.
    const Case cases[] = {
        {"the second scale at 2000", 1, 2000, {{"ScalePitches", 0, 0, 0, {7, 9, 11, 13, 15, 17}}}},
        {"the first", 1, 10, {{"ScalePitches", 0, 0, 0, {2, 4, 5, 7, 9, 10, 13}}}},
        {"an event without a scale", 1, 4000, {{"ScalePitches", 0, 0, 0, {}}}},
        {"past the end without looping", 0, 5000, {{"ScaleByID", -1, -1, 0, {}}}},
    };
    for (const Case& c : cases) {
        Track.Loop(c.loopOn, 0);
        // Calls are cleared for each case, so only that compose's calls are compared.
        env.Calls.clear();
        Track.Compose(env, c.time);
        EXPECT_EQ(env.Calls, c.calls) << c.name;
    }
}

TEST_F(ScaleTrack, ATimeBeforeTheFirstEventReturnsToTheKeysScale)
{
    Track.Add(Fields(960, 960, 0, 0, 8, 2));
    HarmonyRecorder env;
    Track.PreCompose(env, 0, 1920);
    env.Calls.clear();
    Track.Compose(env, 100);
    // Before the first event, the track hands back the key's own scale through ScaleByID −1, the
    // same call made past the end.
    EXPECT_EQ(env.Calls, (std::vector<HarmonyRecorder::Call>{{"ScaleByID", -1, -1, 0, {}}}));
}

TEST_F(ScaleTrack, AnswersNoProgressionCommandAndCopiesNoEvent)
{
    // The database is primed with a chosen progression, so any load would leave events or a load
    // call behind.
    W.Database.ChosenID = 3;
    W.Database.Chosen = {Fields(0, 960)};
    for (auto code : {TAMOCodes::amoLoadProgression, TAMOCodes::amoAppendProgression, TAMOCodes::amoSaveProgression})
        EXPECT_EQ(Track.Signal(code, 0), 1);
    EXPECT_EQ(W.Database.LoadCalls, 0);
    EXPECT_TRUE(W.Database.SavedName.isEmpty());
    EXPECT_EQ(Track.EventCount(), 0);

    TCEChordEvent* e = Track.Add(Fields(0, 960, 0, 0, 8, 0), QStringLiteral("C  Harmonic Minor"));
    // A single-event copy yields nothing; the range copy below still copies.
    EXPECT_EQ(Track.CopyTMEvent(e, -1), nullptr);
    // The range copy of the edit operations still copies.
    TMEventVector copies;
    Track.CopyTMEventRange(copies, 0, 960);
    ASSERT_EQ(copies.size(), 1u);
    // The copied event belongs to the caller, which frees it.
    kvFreeEvent(copies[0]);
}

TEST_F(ScaleTrack, LoopAttributesAreServed)
{
    // Attribute names match whatever their case, and both setters and getters return 0 when they
    // serve the name.
    EXPECT_EQ(Track.SetAttributeValue(QStringLiteral("loopon"), -1), 0);
    EXPECT_EQ(Track.SetAttributeValue(QStringLiteral("LOOPCOUNT"), 4), 0);
    QVariant on, count;
    EXPECT_EQ(Track.GetAttributeValue(QStringLiteral("LoopOn"), on), 0);
    EXPECT_EQ(Track.GetAttributeValue(QStringLiteral("LoopCount"), count), 0);
    EXPECT_EQ(std::make_pair(on.toInt(), count.toInt()), std::make_pair(-1, 4));
}

TEST_F(ScaleTrack, ANewEventConfirmedAtOnceIsTheFirstScaleOnC)
{
    Script([](TProgChordForm& f) {
        EXPECT_EQ(f.ScaleRoot->title(), QStringLiteral("Scale Root"));
        EXPECT_EQ(f.ScaleRoot->ItemText(0), QStringLiteral("C "));
        EXPECT_EQ(f.ScaleRoot->ItemIndex(), 0);
        EXPECT_EQ(f.Flat_Sharp->text(), QStringLiteral("Flats"));
        // On the scale form the flats/sharps button does nothing: its caption and the root names
        // stay as they were.
        QTest::mouseClick(f.Flat_Sharp, Qt::LeftButton);  // no action here
        EXPECT_EQ(f.Flat_Sharp->text(), QStringLiteral("Flats"));
        EXPECT_EQ(f.ScaleRoot->ItemText(1), QStringLiteral("C#"));
    });
    // A zero duration yields a 960-tick event. Confirming at once keeps root C and scale id 8,
    // with chord 0 and alternate bass −1.
    const auto* e = static_cast<const TCEChordEvent*>(Track.NewTMEvent(0, 0));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Name(), QStringLiteral("C  Harmonic Minor"));
    EXPECT_EQ(std::make_tuple(e->Duration, e->ScaleID, e->ScaleRoot, e->ChordID, e->ChordRoot, e->AltBass),
              std::make_tuple(960, 8, int16_t(0), 0, int16_t(0), int16_t(-1)));
}

TEST_F(ScaleTrack, EditingChoosesRootAndScale)
{
    TCEChordEvent* e = Track.Add(Fields(0, 960, 0, 0, 8, 0), QStringLiteral("C  Harmonic Minor"));
    Script([](TProgChordForm& f) {
        EXPECT_EQ(f.ScaleList->SelectedID(), 8);
        // Root button 7 gives G, and list item 1 is scale id 13. The event is edited in place, so
        // the track still holds one event.
        QTest::mouseClick(f.ScaleRoot->Button(7), Qt::LeftButton);
        ClickItem(f.ScaleList, 1);
    });
    Track.EditTMEvent(e);
    ASSERT_EQ(Track.EventCount(), 1);
    EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("G  Whole Tone"));
    EXPECT_EQ(std::make_pair(Track.At(0)->ScaleID, Track.At(0)->ScaleRoot), std::make_pair(13, int16_t(7)));
}

// A scale confirmed as stored keeps the name it was stored with, however
// the form would spell it.
TEST_F(ScaleTrack, AScaleConfirmedUnchangedKeepsItsName)
{
    // The stored name has a single space where the form would write two. Confirming without a
    // change keeps the stored spelling.
    TCEChordEvent* e = Track.Add(Fields(0, 960, 0, 0, 8, 0), QStringLiteral("C Harmonic Minor"));
    Script([](TProgChordForm& f) { EXPECT_EQ(f.ScaleList->SelectedID(), 8); });
    Track.EditTMEvent(e);
    ASSERT_EQ(Track.EventCount(), 1);
    EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("C Harmonic Minor"));
    EXPECT_EQ(std::make_pair(Track.At(0)->ScaleID, Track.At(0)->ScaleRoot), std::make_pair(8, int16_t(0)));
}

TEST_F(ScaleTrack, AnEmptyScaleListMakesNoEvent)
{
    W.Database.Scales.clear();
    // With no scales to choose from, no event is made and no dialog is opened.
    EXPECT_EQ(Track.NewTMEvent(0, 960), nullptr);
    EXPECT_TRUE(W.Sink.Dialogs.isEmpty());
}

TEST_F(ScaleTrack, AVersion400BlockWithOneEventReadsIt)
{
    BlockBuilder block;
    // The header takes four 32-bit words, version 400 first and the event count 1 at offset 12,
    // and the event starts at byte 16.
    block.I32(0, 400);
    block.I32(4, 0);
    block.I32(8, 960);
    block.I32(12, 1);
    PutEvent(block, 16, Fields(0, 960, 0, 0, 8, 2), "D ");  // chord 0 on C, scale 8 on D
    Track.Load(block.Bytes);
    ASSERT_EQ(Track.EventCount(), 1);
    // The name comes from the block, and the root is read as 2.
    EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("D "));
    EXPECT_EQ(Track.At(0)->ScaleRoot, 2);
    std::unique_ptr<TAbstrParameters> clone(Track.Clone());
    // The clone is a scale track again, not a chord track.
    EXPECT_TRUE(dynamic_cast<TScaleParms*>(clone.get()));
    EXPECT_EQ(clone->GetParmTypeID(), kScaleTypeID);
}

TEST(ScaleModules, ExportTheirIdentity)
{
    struct Case {
        const char* file;
        int id, flags;
        const char* name;
    };
    // Both modules export the same five symbols. Each is checked for its id, flags and name, and
    // for an object made through its creator that reports them.
    const Case cases[] = {
        {"KV04Chords.so", 0x44524843, 0x00130010, "Chord Progression"},
        {"KV11Scales.so", 0x656C6353, 0x00130000, "Scale"},
    };
    for (const Case& c : cases) {
        QLibrary module(QStringLiteral(KV_BIN_DIR "/Components/") + QLatin1String(c.file));
        ASSERT_TRUE(module.load()) << c.file << qPrintable(module.errorString());
        auto id = reinterpret_cast<int (*)()>(module.resolve("GetUniqueID"));
        auto flags = reinterpret_cast<int (*)()>(module.resolve("GetObjectFlags"));
        auto name = reinterpret_cast<const char* (*)()>(module.resolve("GetObjectName"));
        auto create = reinterpret_cast<TAbstrParameters* (*)(TAbstrFactory*)>(module.resolve("CreateObject"));
        ASSERT_TRUE(id && flags && name && create && module.resolve("ShowHelp")) << c.file;
        EXPECT_EQ(id(), c.id) << c.file;
        EXPECT_EQ(flags(), c.flags) << c.file;
        EXPECT_STREQ(name(), c.name) << c.file;
        // Each module's creator is handed its own factory, which lives only until the end of that
        // loop pass.
        FakeFactory factory;
        std::unique_ptr<TAbstrParameters> made(create(&factory));
        ASSERT_TRUE(made) << c.file;
        EXPECT_EQ(made->GetParmTypeID(), c.id) << c.file;
        EXPECT_EQ(made->GetParmTypeFlags(), c.flags) << c.file;
        made.reset();
        TKVParameters::d_factory = nullptr;  // the first creator kept this test's factory
    }
}

}  // namespace
