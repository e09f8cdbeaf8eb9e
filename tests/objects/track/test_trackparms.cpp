// The note track object: its twelve variables, attributes, owner display,
// clone, and the module's exports.
#include <gtest/gtest.h>

#include <QImage>
#include <QLibrary>

#include "abstrmusicobject.h"
#include "fakemusicobject.h"
#include "kvtestpaths.h"
#include "trackworld.h"

using namespace tracktest;

namespace {

// The fields are the expected Maximum, Minimum, high (both DefaultHigh and High), low (both
// DefaultLow and Low) and start (DefaultStart, Value and PreviousValue).
struct VariableCase {
    const char* name;
    int32_t maximum, minimum, high, low, start;
};

// The table of the twelve variables, written out from the track's description.
const VariableCase kVariables[kTrackVariableCount] = {
    {"Pitch", 127, 0, 72, 48, 64},       {"Voice Count", 25, 0, 3, 1, 1},
    {"Chordal Intervals", 24, -12, 4, 2, 3}, {"Volume", 127, 1, 90, 30, 64},
    {"Accent", 40, 0, 10, 10, 10},       {"Release", 127, 1, 90, 30, 64},
    {"Key Pressure", 127, 1, 90, 30, 64}, {"Duration", 24, 1, 4, 1, 1},
    {"Multiplier", 12, 1, 1, 1, 1},      {"Articulation", 100, 20, 100, 20, 80},
    {"Humanize", 15, -15, 5, -5, 0},     {"Probability", 100, 0, 100, 0, 100},
};

// Counts SetDisplayInfo calls and keeps the last info passed, so a test can check what the owner
// was sent.
class DisplayRecordingObject : public FakeMusicObject {
public:
    int DisplayInfoCalls = 0;
    TDataDisplayInfo Info;
    void SetDisplayInfo(const TDataDisplayInfo& info) override
    {
        ++DisplayInfoCalls;
        Info = info;
    }
};

}  // namespace

TEST(TrackParms, NewTrackHasTwelveVariablesWithTheirLimitsAndDefaults)
{
    Probe track;
    // The size is asserted before the loop, so indexing Variables by i stays in range.
    ASSERT_EQ(track.Variables.size(), size_t(kTrackVariableCount));
    EXPECT_EQ(track.GetVariableCount(), kTrackVariableCount);
    EXPECT_EQ(track.PitchMap, psScale);
    for (int i = 0; i < kTrackVariableCount; ++i) {
        const VariableCase& c = kVariables[i];
        const TVariablePropertiesEx& v = *track.Variables[size_t(i)];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track.GetVariableName(i), QString::fromLatin1(c.name));
        EXPECT_EQ(v.VariableIndex, kEngineIndex[i]);
        // Only variable 0, Pitch, carries vfPitchVariable, and every variable starts with
        // vfJustReset.
        EXPECT_EQ(v.Flags, (i == 0 ? vfPitchVariable : 0u) | vfJustReset);
        EXPECT_EQ(v.Maximum, c.maximum);
        EXPECT_EQ(v.Minimum, c.minimum);
        EXPECT_EQ(v.DefaultHigh, c.high);
        EXPECT_EQ(v.DefaultLow, c.low);
        EXPECT_EQ(v.DefaultStart, c.start);
        EXPECT_EQ(v.High, c.high);
        EXPECT_EQ(v.Low, c.low);
        EXPECT_EQ(v.Value, c.start);
        EXPECT_EQ(v.PreviousValue, c.start);
        EXPECT_EQ(v.SetChangeLimit, 100);
        EXPECT_EQ(v.DefaultChangeLimit, 100);
        EXPECT_EQ(v.ChangeLimit, 100);
        EXPECT_EQ(v.Step, 1);
        EXPECT_EQ(v.Owner, static_cast<TAbstrParameters*>(&track));
    }
    // A name asked for outside 0 to 11 comes back empty rather than failing.
    EXPECT_TRUE(track.GetVariableName(12).isEmpty());
    EXPECT_TRUE(track.GetVariableName(-1).isEmpty());
}

TEST(TrackParms, SecondTrackGetsTheSameEngineIndexes)
{
    Probe first;
    const size_t registered = World().Engine.Variables.size();
    Probe second;
    // The second track finds its names already in the engine, so the engine's list does not grow.
    EXPECT_EQ(World().Engine.Variables.size(), registered);
    for (int i = 0; i < kTrackVariableCount; ++i)
        EXPECT_EQ(second.Variables[size_t(i)]->VariableIndex, first.Variables[size_t(i)]->VariableIndex)
            << kVariables[i].name;
}

TEST(TrackParms, WithoutAnEngineNothingIsRegisteredAndIndexesStayDistinct)
{
    // The engine is removed only while this one track is built and is restored at once, because
    // World() is shared by every test in the process.
    World().Factory.Engine = nullptr;
    Probe track;
    World().Factory.Engine = &World().Engine;
    // With no engine to register in, the indexes are simply 0 to 11.
    for (int i = 0; i < kTrackVariableCount; ++i)
        EXPECT_EQ(track.Variables[size_t(i)]->VariableIndex, i);
}

TEST(TrackParms, ResetVariablesGivesBackTheUsersRange)
{
    Probe track;
    TVariableProperties volume;
    ASSERT_TRUE(track.GetVariableValue(volume, kEngineIndex[tvVolume]));
    volume.SetHigh = 20;
    volume.SetLow = 10;
    volume.SetStart = 15;
    ASSERT_TRUE(track.SetVariableValue(volume, kEngineIndex[tvVolume]));
    track.Variables[tvVolume]->Flags |= 0x00000100;  // a per-step bit of an algorithm
    // After the reset, High, Low and Value show Volume's defaults of 90, 30 and 64, not the
    // SetHigh, SetLow and SetStart given above, and Flags drops the extra bit and keeps only
    // vfJustReset.
    track.ResetVariables();
    const TVariablePropertiesEx& v = *track.Variables[tvVolume];
    EXPECT_EQ(v.High, 90);
    EXPECT_EQ(v.Low, 30);
    EXPECT_EQ(v.Value, 64);
    EXPECT_EQ(v.Flags, vfJustReset);
}

TEST(TrackParms, ComposeVariableOutsideTheListThrowsOutOfRange)
{
    Probe track;
    FakeCompEnvironment env;
    // Both one past the last index and -1 must throw std::out_of_range.
    EXPECT_THROW(track.ComposeVariable(kTrackVariableCount, env), std::out_of_range);
    EXPECT_THROW(track.ComposeVariable(-1, env), std::out_of_range);
}

TEST(TrackParms, PitchMapAttributeWhateverTheLetterCase)
{
    Probe track;
    // The attribute name is matched whatever its letter case, and 0 is returned on success.
    EXPECT_EQ(track.SetAttributeValue(QStringLiteral("pitchmap"), QVariant(3)), 0);
    EXPECT_EQ(track.PitchMap, 3);
    QVariant value;
    EXPECT_EQ(track.GetAttributeValue(QStringLiteral("PitchMap"), value), 0);
    // The value comes back typed as int, not only convertible to one.
    EXPECT_EQ(value.typeId(), QMetaType::Int);
    EXPECT_EQ(value.toInt(), 3);
    // Other names go to the base.
    track.SetAttributeValue(QStringLiteral("SeedValue"), QVariant(77));
    EXPECT_EQ(track.SeedValue, 77);
}

TEST(TrackParms, OptionBits)
{
    Probe track;
    track.SetOption(opAttackSustain);
    EXPECT_TRUE(track.TestOption(opAttackSustain));
    // Setting this option leaves exactly this one bit in Options.
    EXPECT_EQ(track.Options, 0x1000u);
    track.ClearOption(opAttackSustain);
    EXPECT_FALSE(track.TestOption(opAttackSustain));
}

TEST(TrackParms, OwnerGetsTheNoteTrackColours)
{
    Probe track;
    DisplayRecordingObject owner;
    track.SetOwner(&owner);
    EXPECT_EQ(track.GetOwner(), &owner);
    // SetOwner sends the display info once; setting a null owner afterwards sends nothing more.
    EXPECT_EQ(owner.DisplayInfoCalls, 1);
    EXPECT_EQ(owner.Info.Color, 0xFF0000);
    EXPECT_EQ(owner.Info.Color2, 0xC0C0C0);
    EXPECT_EQ(owner.Info.Flag, 0);
    EXPECT_EQ(owner.Info.PenStyle, 0);
    track.SetOwner(nullptr);
    EXPECT_EQ(track.GetOwner(), nullptr);
    EXPECT_EQ(owner.DisplayInfoCalls, 1);
}

TEST(TrackParms, CloneHasItsOwnCopiesOfEverything)
{
    Probe track;
    track.SetInstrument(new TestInstrument);
    // A marked byte in the instrument's record shows that the clone copied the instrument's
    // contents and not only its pointer.
    static_cast<TestInstrument*>(track.GetInstrument())->Record[0] = 5;
    track.AddNote(0, 240, 60);
    track.AddNote(480, 240, 67);
    track.RhythmText = QStringLiteral("2R1");
    track.WrapRange = true;
    track.ChordMode = 2;
    track.Variables[tvVolume]->DefaultHigh = 100;

    std::unique_ptr<TAbstrParameters> clone(track.Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetParmTypeID(), kTrackTypeID);
    EXPECT_EQ(clone->GetParmTypeFlags(), kTrackFlags);
    ASSERT_TRUE(clone->GetInstrument());
    EXPECT_NE(clone->GetInstrument(), track.GetInstrument());
    EXPECT_EQ(static_cast<TestInstrument*>(clone->GetInstrument())->Record[0], 5);
    // The clone's instrument is its own and is owned by the clone.
    EXPECT_EQ(clone->GetInstrument()->GetOwner(), clone.get());

    // Same state, byte for byte; distinct notes.
    unsigned char* raw = nullptr;
    const int size = clone->SaveToStream(&raw, 0);
    // Both streams are saved with flags 0, so the whole state, notes and the fields set above
    // included, must match byte for byte.
    EXPECT_EQ(TakeBlock(raw, size), track.Block());
    const TMEvent* original = track.FindTMEvent(0, false);
    const TMEvent* copied = clone->FindTMEvent(0, false);
    ASSERT_TRUE(copied);
    // The note found at time 0 must be a separate object in the clone.
    EXPECT_NE(copied, original);
}

TEST(TrackExports, TheModuleAnswersAsTheNoteTrackKind)
{
    // Loads the built module from the build's Components folder; a load failure shows Qt's error
    // text.
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Components/KV03Track"));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    auto getID = reinterpret_cast<int (*)()>(module.resolve("GetUniqueID"));
    auto getFlags = reinterpret_cast<int (*)()>(module.resolve("GetObjectFlags"));
    auto getName = reinterpret_cast<const char* (*)()>(module.resolve("GetObjectName"));
    auto create = reinterpret_cast<TAbstrParameters* (*)(TAbstrFactory*)>(module.resolve("CreateObject"));
    // ShowHelp is only checked to exist and is never called.
    ASSERT_TRUE(getID && getFlags && getName && create && module.resolve("ShowHelp"));

    const int id = getID();
    // The four bytes of the ID, in memory order, are compared with the letters shown.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&id), 4), QByteArray("TRAK"));
    EXPECT_EQ(getFlags(), 0x68280008);
    EXPECT_STREQ(getName(), "Track");

    // The object made through the export must carry the same type ID and flags as the exports
    // report, and twelve variables.
    std::unique_ptr<TAbstrParameters> parms(create(&World().Factory));
    ASSERT_TRUE(parms);
    EXPECT_EQ(parms->GetParmTypeID(), 0x4B415254);
    EXPECT_EQ(parms->GetParmTypeFlags(), 0x68280008);
    EXPECT_EQ(parms->GetVariableCount(), 12);
    parms.reset();

    // The icon is read from the Qt resource path and must be 42 by 42 pixels.
    const QImage icon(QStringLiteral(":/KV03Track/IMAGE0"));
    EXPECT_EQ(icon.size(), QSize(42, 42));
}
