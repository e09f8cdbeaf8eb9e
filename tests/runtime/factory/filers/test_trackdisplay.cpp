// The note track's drawing into a view row and its Csound score lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>
#include <vector>

#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "qtenvironment.h"
#include "trackprobe.h"

namespace {

using namespace trackprobe;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_trackfiles"));

// A view that records its drawing calls ("from-to@y" lines, with the pen
// they were drawn with) on a canvas of its own, or on none.
class RecordingView : public FakeMusicForm {
public:
    explicit RecordingView(bool withCanvas = true) : Image(64, 64, QImage::Format_RGB32)
    {
        if (withCanvas)
            Painter = std::make_unique<QPainter>(&Image);
    }
    ~RecordingView() override
    {
        if (Painter)
            Painter->end();
    }

    QStringList Lines;
    QStringList Titles;
    QColor LastColor;
    Qt::PenStyle LastStyle = Qt::SolidLine;
    QImage Image;
    std::unique_ptr<QPainter> Painter;

    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = Painter.get();
        info.LeftTime = 0;
        info.Width = 64;
        info.TicksPerPixel = 60;
    }
    void DrawEventLine(const QRect&, const TMEvent*, int from, int to, int y) override
    {
        Lines << QStringLiteral("%1-%2@%3").arg(from).arg(to).arg(y);
        LastColor = Painter->pen().color();
        LastStyle = Painter->pen().style();
    }
    void DrawRowTitle(const QRect&, const QString& text) override { Titles << text; }
};

// A row with Top 100 and Bottom 140.
QRect Row() { return QRect(QPoint(0, 100), QPoint(63, 140)); }

TDataDisplayInfo Blue()
{
    TDataDisplayInfo info;
    info.Color = 0xFF0000;  // blue, red in the low byte
    info.PenStyle = 2;      // dotted
    return info;
}

TEST(TrackDisplay, NotesAreLinesFromStartToSoundingEndAtTheirPitch)
{
    Track track;
    track.Add(960, 480, 64, 100, 50);
    track.Add(1000, 100, 0);
    track.Add(1100, 100, 127);
    track.Add(1200, 100, 70, 100, 100, nfSilent);
    RecordingView view;
    view.Painter->setPen(QPen(Qt::red, 3, Qt::DashLine));
    QRect row = Row();
    track.Display(view, Blue(), row, 0, 2000);
    // y = 140 - 35 * pitch / 128, truncated: 122.5 -> 122, 140, 105.27 -> 105.
    EXPECT_EQ(view.Lines, (QStringList{QStringLiteral("960-1200@122"), QStringLiteral("1000-1100@140"),
                                       QStringLiteral("1100-1200@105")}));
    EXPECT_EQ(view.LastColor, QColor(0, 0, 255));
    EXPECT_EQ(view.LastStyle, Qt::DotLine);
    // The pen gets its colour and style back.
    EXPECT_EQ(view.Painter->pen().color(), QColor(Qt::red));
    EXPECT_EQ(view.Painter->pen().style(), Qt::DashLine);
    EXPECT_EQ(view.Painter->pen().width(), 3);
    EXPECT_TRUE(view.Titles.isEmpty()) << "no instrument, no title";
}

TEST(TrackDisplay, OnlyNotesSoundingInTheRangeAreDrawn)
{
    struct Case {
        const char* name;
        std::vector<int> starts;  // each note lasts 240 ticks
        bool appended;
        int from, to;
        const char* lines;
    };
    const Case cases[] = {
        {"in order", {0, 240, 480, 960}, false, 240, 960, "240-480 480-720"},
        {"ending at from is out", {0, 240}, false, 240, 480, "240-480"},
        // The forward pass stops at the first note at or after the end.
        {"appended without the flag", {0, 1920, 480}, false, 0, 960, "0-240"},
        // The backward pass reaches the appended note (and the first again).
        {"appended with the flag", {0, 1920, 480}, true, 0, 960, "0-240 480-720 0-240"},
        {"backward pass stops before from", {0, 960, 1200}, true, 960, 1440, "960-1200 1200-1440 1200-1440 960-1200"},
    };
    for (const Case& c : cases) {
        Track track;
        for (int start : c.starts)
            track.Add(start, 240, 0);
        track.DrawAppended = c.appended;
        RecordingView view;
        QRect row = Row();
        track.Display(view, Blue(), row, c.from, c.to);
        QStringList spans;
        for (const QString& line : view.Lines)
            spans << line.section(QLatin1Char('@'), 0, 0);
        EXPECT_EQ(spans.join(QLatin1Char(' ')), QString::fromLatin1(c.lines)) << c.name;
    }
}

// Notes that "Extend Range" kept outside 0..127 stay stored but never cross
// into the rows around: y would lie below the row's bottom or above its top.
TEST(TrackDisplay, PitchesOutsideTheMidiRangeAreNotDrawn)
{
    Track track;
    track.Add(0, 240, -7);
    track.Add(240, 240, 0);
    track.Add(480, 240, 127);
    track.Add(720, 240, 128);
    track.Add(960, 240, 300);
    RecordingView view;
    QRect row = Row();
    track.Display(view, Blue(), row, 0, 2000);
    EXPECT_EQ(view.Lines, (QStringList{QStringLiteral("240-480@140"), QStringLiteral("480-720@105")}));
    EXPECT_EQ(track.Notes.size(), 5u) << "the notes stay stored";
}

TEST(TrackDisplay, NoCanvasDrawsNothingAndTheInstrumentNamesTheRow)
{
    Track track;
    track.Add(0, 240, 60);
    RecordingView blind(false);
    QRect row = Row();
    track.Display(blind, Blue(), row, 0, 960);
    EXPECT_TRUE(blind.Lines.isEmpty());
    EXPECT_TRUE(blind.Titles.isEmpty());

    track.Instrument()->Name = QStringLiteral("Strings");
    RecordingView view;
    track.Display(view, Blue(), row, 0, 960);
    EXPECT_EQ(view.Titles, QStringList{QStringLiteral("Strings")});
}

QByteArray ScoreOf(const Track& track, int instrument)
{
    FILE* file = std::tmpfile();
    track.WriteCSText(7, 2, instrument, 1, file);
    std::fflush(file);
    const long size = std::ftell(file);
    std::rewind(file);
    QByteArray bytes(int(size), '\0');
    const size_t read = std::fread(bytes.data(), 1, size_t(size), file);
    std::fclose(file);
    return bytes.left(int(read));
}

TEST(TrackScore, HeaderAndOneLinePerNote)
{
    Track track;
    FakeMusicObject owner;
    owner.Name = QStringLiteral("Lead");
    track.SetOwner(&owner);
    track.Instrument()->Name = QStringLiteral("Piano");
    track.Add(960, 480, 60, 100, 50);
    track.Add(0, 240, 61, 90);
    track.Add(240, 240, 0, 1, 100, nfSilent);  // silent notes are written
    track.Add(480, 24, 127, 127, 25);
    const QByteArray expected =
        "\n;\n;\n;\t trackname:  Lead"
        "\n;\t instrument name:  Piano"
        "\n;\t INSTR\t            STRT\t             DUR\t             VOL\t            FREQ"
        "\n;\t-------\t          ------\t           -----\t          ------\t           -----"
        "\ni3     \t4.000000        \t1.000000        \t100.000000      \t8.00"
        "\ni3     \t0.000000        \t1.000000        \t90.000000       \t8.01"
        "\ni3     \t1.000000        \t1.000000        \t1.000000        \t3.00"
        "\ni3     \t2.000000        \t0.025000        \t127.000000      \t13.07";
    EXPECT_EQ(ScoreOf(track, 3), expected);
    track.SetOwner(nullptr);
}

// csound refuses a pitch such as "3.-7": a note outside 0..127 has no line.
TEST(TrackScore, PitchesOutsideTheMidiRangeAreLeftOut)
{
    Track track;
    track.Add(0, 240, -7);
    track.Add(240, 240, 0);
    track.Add(480, 240, 128);
    track.Add(720, 240, 127);
    const QByteArray score = ScoreOf(track, 2);
    const QByteArray lines = score.mid(score.indexOf("\ni"));
    EXPECT_EQ(lines, QByteArray("\ni2     \t1.000000        \t1.000000        \t100.000000      \t3.00"
                                "\ni2     \t3.000000        \t1.000000        \t100.000000      \t13.07"));
}

TEST(TrackScore, ATrackWithoutInstrumentOrOwnerWritesEmptyNamesAndNoLineBreakInANameSurvives)
{
    Track track;
    EXPECT_EQ(ScoreOf(track, 1), QByteArray("\n;\n;\n;\t trackname:  \n;\t instrument name:  "
                                            "\n;\t INSTR\t            STRT\t             DUR\t             VOL\t            FREQ"
                                            "\n;\t-------\t          ------\t           -----\t          ------\t           -----"));
    FakeMusicObject owner;
    owner.Name = QStringLiteral("Two\nlines");
    track.SetOwner(&owner);
    EXPECT_TRUE(ScoreOf(track, 1).startsWith("\n;\n;\n;\t trackname:  Two lines\n;"));
    track.SetOwner(nullptr);
}

// The MIDI notes of the score lines, read back from their last field
// (octave.pitch-class, 8.00 being 60).
std::vector<int> ScorePitches(const QByteArray& score)
{
    std::vector<int> pitches;
    for (const QByteArray& line : score.split('\n')) {
        if (!line.startsWith('i'))
            continue;
        const QList<QByteArray> octaveAndClass = line.split('\t').last().split('.');
        pitches.push_back((octaveAndClass[0].toInt() - 3) * 12 + octaveAndClass[1].toInt());
    }
    return pitches;
}

// The Note Ons of the track's MIDI file export.
std::vector<int> MidiPitches(const Track& track)
{
    MidiEvent* raw = nullptr;
    const int count = track.DataToMidi(&raw, true);
    std::unique_ptr<MidiEvent[]> events(raw);
    std::vector<int> pitches;
    for (int i = 0; i < count; ++i)
        if ((events[i].Status & 0xF0) == 0x90)
            pitches.push_back(events[i].Data1);
    return pitches;
}

// The score sounds at the pitches that the program and its MIDI export
// play: each note moved by the instrument's Transpose, and a note moved out
// of the MIDI range left out, as the export leaves it out.
TEST(TrackScore, PitchesAreTransposedAsTheMidiExportTransposesThem)
{
    struct Case {
        const char* name;
        int transpose;
        const char* lastFields;
        std::vector<int> pitches;
    };
    const Case cases[] = {
        {"none", 0, "9.05 9.09 10.00 13.00", {77, 81, 84, 120}},
        {"an octave up", 12, "10.05 10.09 11.00", {89, 93, 96}},
        {"a fourth down", -5, "9.00 9.04 9.07 12.07", {72, 76, 79, 115}},
    };
    for (const Case& c : cases) {
        Track track;
        track.Instrument()->SetAttributeValue(QStringLiteral("Transpose"), c.transpose);
        track.Add(0, 240, 77);
        track.Add(240, 240, 81);
        track.Add(480, 240, 84);
        track.Add(720, 240, 120);
        const QByteArray score = ScoreOf(track, 1);
        QStringList fields;
        for (const QByteArray& line : score.split('\n'))
            if (line.startsWith('i'))
                fields << QString::fromLatin1(line.split('\t').last());
        EXPECT_EQ(fields.join(QLatin1Char(' ')), QString::fromLatin1(c.lastFields)) << c.name;
        EXPECT_EQ(ScorePitches(score), c.pitches) << c.name;
        EXPECT_EQ(ScorePitches(score), MidiPitches(track)) << c.name;
    }
}

}  // namespace
