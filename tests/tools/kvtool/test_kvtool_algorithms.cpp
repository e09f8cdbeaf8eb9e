// kvtool end to end with the algorithm modules of "Plugins": projects made
// here with the program's factory (a free-form picture scan over a pure red
// bitmap, an attractor walk whose one-map IFS stays at x 0.25, each mapping
// a channel to every track's "Pitch"), composed by the tool as a process,
// and read back here note by note.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "meiterator.h"
#include "qtenvironment.h"
#include "typeid.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_kvtool_algorithms"));

using kvblock::f32;
using kvblock::f64;
using kvblock::i16;
using kvblock::i32;
using kvblock::text;

// Fields 1 to 11 of a block: "Pitch" selected, eight rows of one channel.
QByteArray pitchOfEveryTrack(int channel)
{
    QByteArray b = i32(410) + i32(0) + i32(0) + i32(0) + i32(0) + QByteArray("\x01\x00", 2) + i32(1) + text("Pitch") +
                   QByteArray("\x01\x00", 2) + i32(8) + i32(1);
    // Each of the eight rows gets the same channel byte, so all rows read one channel; channel 4,
    // for example, appends eight bytes of value 4 after the two counts.
    for (int row = 0; row < 8; ++row)
        b += char(channel);
    return b;
}

// The picture scan's block: the picture, an orbit of the one point (0.5, 0.5).
QByteArray pictureScanBlock(int channel, const QString& picture)
{
    // The block ends with an i32 count of 1 and one point, right after the 0x0001631D field; the
    // damaged-block test finds that pair of fields and overwrites the count.
    return pitchOfEveryTrack(channel) + text(picture.toLocal8Bit()) + text("Dot") + f32(0.5f) + f32(0.5f) + i32(3) +
           i32(0x0001631D) + i32(1) + f32(0.5f) + f32(0.5f);
}

// The walk's block: an IFS of one map that sends every point to (0.25, 0.25).
QByteArray attractorWalkBlock(int channel)
{
    // A -1 field and twelve doubles come before the map list. They are written as given, and the
    // walk's result does not depend on them.
    QByteArray ifs = i32(-1);
    for (double v : {0.5, 0.5, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        ifs += f64(v);
    // One map follows, matching the block's comment.
    ifs += i32(1) + i32(0);
    // Only the 0.25 pair is non-zero among the first six values, which is what pins every step to
    // (0.25, 0.25) whatever the start point 0.5.
    for (double v : {0.0, 0.0, 0.0, 0.0, 0.25, 0.25, 1.0})
        ifs += f64(v);
    // Because each point lands on the same place, every note after the first gets one pitch; the
    // walk test expects 54 on channel 1.
    return pitchOfEveryTrack(channel) + text("Fixed") + f32(0.5f) + f32(0.5f) + i32(3) + ifs;
}

// Fixture on top of KvtoolAlgorithmWorld. It writes a one-colour test picture before each test and
// gives shortcuts that flatten tool output to pitches or to (start, pitch) pairs.
class KvtoolAlgorithms : public KvtoolAlgorithmWorld {
protected:
    void SetUp() override
    {
        KvtoolAlgorithmWorld::SetUp();
        // One colour over all 8 by 6 pixels gives every scanned point the same RGB, so later
        // pitches cannot depend on where the scan lands.
        QImage red(8, 6, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        // The scan block embeds Path("red.bmp"), so a failed save must stop the test before any
        // project refers to the picture.
        ASSERT_TRUE(red.save(Path("red.bmp"), "BMP"));
    }

    // Every track taking pitches from all notes.
    void MakeProject(int algorithm, const QByteArray& block, const char* file)
    {
        // The last argument is fixed at 2 for every project built through the fixture.
        KvtoolAlgorithmWorld::MakeProject(algorithm, block, file, 2);
    }

    // The pitches of every track's notes in time order, track by track.
    std::vector<std::vector<int>> Pitches(const char* file)
    {
        // Gives one inner vector per track from TrackNotes, in that order, keeping only Pitch; a
        // track with no notes yields an empty vector, which expectFirstThenAll rejects.
        std::vector<std::vector<int>> out;
        for (const auto& notes : TrackNotes(file)) {
            out.emplace_back();
            for (const TToolNote& n : notes)
                out.back().push_back(n.Pitch);
        }
        return out;
    }

    // Keeps each note's start with its pitch; the texture and theme tests use it on both .kvp and
    // .mid outputs.
    std::vector<std::vector<std::pair<int, int>>> Notes(const char* file) { return ToolNotes(file); }
};

// Every track: the first note the variable's start value, every later one
// `later`.
void expectFirstThenAll(const std::vector<std::vector<int>>& tracks, int first, int later, const char* name)
{
    ASSERT_EQ(tracks.size(), 8u) << name;
    for (size_t t = 0; t < tracks.size(); ++t) {
        // Two notes are the least that gives both a first note and a later one to check; with one
        // note the inner loop would check nothing.
        ASSERT_GE(tracks[t].size(), 2u) << name << " track " << t + 1;
        EXPECT_EQ(tracks[t][0], first) << name << " track " << t + 1;
        // The ASSERT inside returns from the whole function, so the first wrong later note ends
        // the checks for the remaining tracks too.
        for (size_t n = 1; n < tracks[t].size(); ++n)
            ASSERT_EQ(tracks[t][n], later) << name << " track " << t + 1 << " note " << n;
    }
}

}  // namespace

TEST_F(KvtoolAlgorithms, APureRedPictureDrivesThePitchesThroughItsChannels)
{
    struct Case {
        const char* name;
        int channel;
        int later;
    };
    // Each case pairs a channel with the pitch pure red gives through it: channel 1 gives 72,
    // channel 4 gives 60, channel 8 gives 48. The names only label failures.
    const Case cases[] = {{"R", 1, 72}, {"RG", 4, 60}, {"1-R", 8, 48}};
    for (const Case& c : cases) {
        // Each round rebuilds scan.kvp and overwrites scanned.kvp, so the info check below reads
        // the last case's project.
        MakeProject(kvTypeId("Afre"), pictureScanBlock(c.channel, Path("red.bmp")), "scan.kvp");
        Compose("scan.kvp", "scanned.kvp");
        // All three cases expect 64 as the first pitch, so only the later notes carry the
        // channel's value.
        expectFirstThenAll(Pitches("scanned.kvp"), 64, c.later, c.name);
    }
    // info reads the composed file, so these checks show the algorithm's block and selection
    // survive composing.
    const QString info = Tool({QStringLiteral("info"), Path("scanned.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Free-Form Picture Scan [Afre]"))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QStringLiteral("variable Pitch selected"))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QStringLiteral("variable Volume not selected"))) << qPrintable(info);
}

TEST_F(KvtoolAlgorithms, AWalkFixedAtAQuarterGivesItsPitchAndASeedRepeatsIt)
{
    MakeProject(kvTypeId("MIFS"), attractorWalkBlock(1), "walk.kvp");
    Compose("walk.kvp", "a.kvp");
    // Both runs compose the same project; the comparison below covers every track's full pitch
    // list, not just the first-then-later pattern.
    Compose("walk.kvp", "b.kvp");
    expectFirstThenAll(Pitches("a.kvp"), 64, 54, "X");
    EXPECT_EQ(Pitches("a.kvp"), Pitches("b.kvp"));
}

TEST_F(KvtoolAlgorithms, ADamagedAlgorithmBlockEndsTheReadWithAnError)
{
    MakeProject(kvTypeId("Afre"), pictureScanBlock(1, Path("red.bmp")), "scan.kvp");
    QFile file(Path("scan.kvp"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The search pattern includes the count 1 that follows the marker field; requiring a position
    // above 0 also rules out indexOf's -1 when nothing is found.
    const int marker = bytes.indexOf(i32(0x0001631D) + i32(1));
    ASSERT_GT(marker, 0);
    // Offset 4 skips the marker value and lands on the count, which is replaced with the same
    // four-byte width.
    bytes.replace(marker + 4, 4, i32(0x7FFFFFFF));  // an orbit far longer than the block
    // The file length is unchanged, so writing from offset 0 overwrites it in place without
    // truncation.
    file.seek(0);
    file.write(bytes);
    file.close();
    Tool({QStringLiteral("info"), Path("scan.kvp")});
    // The tool must fail with exit code 1 and report a read error, not print info for the damaged
    // block.
    EXPECT_EQ(ToolCode, 1);
    EXPECT_TRUE(ToolErrors.contains(QStringLiteral("File Read Error..."))) << qPrintable(ToolErrors);
}

namespace {

// Every track takes pitches from all notes; the tree is saved to `file`.
void saveWithAllPitches(TFactory& factory, TAbstrMusicObject* root, const QString& file)
{
    TParametersVector parms;
    // Gathers the parameter objects of the note tracks under root so that each one can be given
    // PitchMap 2 before the tree is written.
    root->CollectParameters(parms, obfNoteTrack);
    for (TAbstrParameters* track : parms)
        track->SetAttributeValue(QStringLiteral("PitchMap"), 2);
    factory.Save(file, root);
}

void load(TAbstrParameters* parms, QByteArray block)
{
    // The block is taken by value so that its non-const data() can be handed to LoadFromStream;
    // its size is narrowed to int.
    parms->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
}

}  // namespace

TEST_F(KvtoolAlgorithms, ATwelveToneGroupGivesItsTrackTheRowInsideItsSection)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* group = Factory->InsertAlgorithm(root.get(), kvTypeId("ser0"));
    ASSERT_TRUE(group);
    // After four zero fields comes 12 and the row 0 to 11, an ascending chromatic row.
    QByteArray block = i32(402) + i32(0) + i32(0) + i32(0) + i32(0) + i32(12);
    for (int c = 0; c < 12; ++c)
        block += i32(c);
    block += i32(1) + i32(0) + i32(3840) + text("Row") + i32(0xFFB871) + i16(0) + i16(0) + i16(64) + i16(0) + i16(0) +
             i16(0);
    load(group->GetParameters(), block);
    TAbstrMusicObject* track = Named(root.get(), "Track 1");
    ASSERT_TRUE(track);
    // Only Track 1 is moved under the group, and it is the track compared below.
    group->AddChild(track, nullptr, cpLast);
    saveWithAllPitches(*Factory, root.get(), Path("twelve.kvp"));

    Tool({QStringLiteral("compose"), Path("twelve.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("4800"), QStringLiteral("--seed"), QStringLiteral("5"),
          QStringLiteral("-o"), Path("twelve.mid")});
    ASSERT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
    const auto tracks = Notes("twelve.mid");
    ASSERT_FALSE(tracks.empty());
    std::vector<std::pair<int, int>> expected;
    // 32 notes, 120 ticks apart, fill [0, 3840) while composing runs to 4800, so no note starts
    // past that span. Pitches climb from 60 to 71 and wrap: note 13 starts at tick 1560 with pitch
    // 61.
    for (int i = 0; i < 32; ++i)
        expected.push_back({120 * i, 60 + i % 12});
    EXPECT_EQ(tracks.front(), expected);

    const QString info = Tool({QStringLiteral("info"), Path("twelve.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("12-tone Composition Group [ser0] events 1 flags 0x00030022 LoopOn 0")))
        << qPrintable(info);
}

TEST_F(KvtoolAlgorithms, ALayerGroupLetsItsTracksStartNotesOnlyInsideItsSections)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrParameters* parms = Factory->CreateParameters(kvTypeId("LayR"), nullptr);
    ASSERT_TRUE(parms);
    TAbstrMusicObject* layer = Factory->CreateMusicObject(parms);
    layer->SetName(QStringLiteral("Layers"));
    root->AddChild(layer, nullptr, cpLast);
    // The test below expects the layered tracks to start notes only in [0, 960) and [1920, 2880).
    load(parms, i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(2) + i32(0) + i32(960) + i32(1920) +
                    i32(960));
    // Tracks 5 to 8 go under the layer; tracks 1 to 4 stay outside as a control.
    for (const char* name : {"Track 5", "Track 6", "Track 7", "Track 8"}) {
        TAbstrMusicObject* track = Named(root.get(), name);
        ASSERT_TRUE(track) << name;
        layer->AddChild(track, nullptr, cpLast);
    }
    saveWithAllPitches(*Factory, root.get(), Path("layers.kvp"));

    Tool({QStringLiteral("compose"), Path("layers.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("3840"), QStringLiteral("--seed"), QStringLiteral("5"),
          QStringLiteral("-o"), Path("layered.mid")});
    ASSERT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
    const auto tracks = Notes("layered.mid");
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        ASSERT_FALSE(tracks[t].empty()) << "track " << t + 1;
        const bool layered = t >= 4;
        bool late = false;
        for (const auto& [time, pitch] : tracks[t]) {
            if (layered)
                EXPECT_TRUE(time < 960 || (time >= 1920 && time < 2880)) << "track " << t + 1 << " at " << time;
            // late records any note in the gap [960, 1920): tracks outside the layer must have one
            // there, tracks in it must not.
            late = late || (time >= 960 && time < 1920);
        }
        EXPECT_EQ(late, !layered) << "track " << t + 1;
    }
    const QString info = Tool({QStringLiteral("info"), Path("layers.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Layers [LayR] events 2 flags 0x00130002 LoopOn 0"))) << qPrintable(info);
}

TEST_F(KvtoolAlgorithms, ConvertKeepsACommentWithItsLineBreaks)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* node = Factory->InsertAlgorithm(root.get(), kvTypeId("cMts"));
    ASSERT_TRUE(node);
    // The comment text holds a CR LF pair, which must come back unchanged after convert.
    const QByteArray block = i32(400) + i32(1) + i32(480) + i32(960) + text("Intro") + text("first line\r\nsecond line") +
                             i32(0x00FFFF);
    load(node->GetParameters(), block);
    Factory->Save(Path("comment.kvp"), root.get());
    Tool({QStringLiteral("convert"), Path("comment.kvp"), Path("copy.kvp")});
    ASSERT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
    std::unique_ptr<TAbstrMusicObject> copy(Factory->OpenFile(Path("copy.kvp")));
    ASSERT_TRUE(copy);
    TAbstrMusicObject* comments = Named(copy.get(), "Comments");
    ASSERT_TRUE(comments);
    unsigned char* raw = nullptr;
    // SaveToStream allocates the buffer and returns its size; it is copied and freed with delete[]
    // at once.
    const int size = comments->GetParameters()->SaveToStream(&raw, 0);
    const QByteArray read(reinterpret_cast<const char*>(raw), size);
    delete[] raw;
    // Comparing the whole block checks the text with its line break and the 480 and 960 fields,
    // which info reports as Time and Duration.
    EXPECT_EQ(read, block);
    const QString info = Tool({QStringLiteral("info"), QStringLiteral("--events"), Path("copy.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Comments [cMts] events 1 flags 0x001f0020"))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QStringLiteral("Time 480 Duration 960"))) << qPrintable(info);
}

// A texture A over tracks 1-4 at [0, 1920) and B over tracks 5-8 at
// [1920, 3840), without looping: only A's tracks start notes in the first
// span, only B's in the second, and every track again afterwards; in the
// project and in the MIDI file alike.
TEST_F(KvtoolAlgorithms, TexturesSwitchTheTracksThatPlay)
{
    QByteArray block = i32(401) + i32(0) + i32(0) + i32(2);
    for (const char* name : {"A", "B"}) {
        // Each texture lists eight two-byte entries whose first byte is 1 when the track belongs
        // to it, so A gives 1,1,1,1,0,0,0,0 and B the reverse.
        block += i32(0xFF) + text(name) + i32(8);
        for (int k = 0; k < 8; ++k)
            block += QByteArray(1, char((k < 4) == (name[0] == 'A'))) + '\0';
    }
    block += i32(2) + i32(0) + i32(1920) + i32(0) + i32(1920) + i32(1920) + i32(1);
    MakeProject(kvTypeId("TXTR"), block, "texture.kvp");
    for (const char* out : {"textured.kvp", "textured.mid"}) {
        // Composing to 5760 runs past B's span, so the notes after 3840 can be counted.
        Compose("texture.kvp", out, 0, 5760);
        const auto tracks = Notes(out);
        ASSERT_EQ(tracks.size(), 8u) << out;
        for (size_t t = 0; t < tracks.size(); ++t) {
            int inA = 0, inB = 0, after = 0;
            for (const auto& [start, pitch] : tracks[t])
                (start < 1920 ? inA : start < 3840 ? inB : after) += 1;
            const bool ofA = t < 4;
            EXPECT_EQ(inA > 0, ofA) << out << " track " << t + 1;
            EXPECT_EQ(inB > 0, !ofA) << out << " track " << t + 1;
            EXPECT_GT(after, 0) << out << " track " << t + 1;
        }
    }
    const QString info = Tool({QStringLiteral("info"), Path("texture.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Instrumental Texture [TXTR] events 2 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}

// A theme at [0, 1920) and again at [1920, 3840), transposed up an octave:
// in the repeat each track's notes are its notes of the first span, 1920
// ticks later and 12 higher; in the MIDI file too.
TEST_F(KvtoolAlgorithms, AThemeRepeatsItsFirstSpanTransposed)
{
    QByteArray block = i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0x9F9FFF) + text("A") + i32(2);
    // Two sections: the first at 0 with no transposition, the second at 1920 raised by 12;
    // transpose is appended as its two raw bytes, then six zero bytes.
    for (int16_t transpose : {0, 12}) {
        block += i32(transpose ? 1920 : 0) + i32(1920) + QByteArray(reinterpret_cast<const char*>(&transpose), 2) +
                 QByteArray(6, '\0') + i32(8);
        for (int k = 0; k < 8; ++k)
            block += QByteArray("\x01\x00", 2);
        block += i32(0);
    }
    MakeProject(kvTypeId("THem"), block, "theme.kvp");
    for (const char* out : {"themed.kvp", "themed.mid"}) {
        Compose("theme.kvp", out, 0, 3840);
        const auto tracks = Notes(out);
        ASSERT_EQ(tracks.size(), 8u) << out;
        for (size_t t = 0; t < tracks.size(); ++t) {
            std::vector<std::pair<int, int>> first, repeat;
            for (const auto& [start, pitch] : tracks[t])
                (start < 1920 ? first : repeat).push_back({start, pitch});
            ASSERT_FALSE(first.empty()) << out << " track " << t + 1;
            // Shifting the first span by 1920 ticks and 12 semitones must reproduce the repeat
            // exactly, so an extra or missing note in the repeat also fails.
            for (auto& note : first)
                note = {note.first + 1920, note.second + 12};
            EXPECT_EQ(repeat, first) << out << " track " << t + 1;
        }
    }
    const QString info = Tool({QStringLiteral("info"), Path("theme.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Thematic Sequence [THem] events 2 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}
