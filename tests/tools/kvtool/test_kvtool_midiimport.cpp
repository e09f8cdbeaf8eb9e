// MIDI files of other writers imported by kvtool and exported again: their
// rounded tempi, the levels their channels play at (rendered by fluidsynth,
// each channel alone), track names of Windows programs, and the shipped
// Tempo Track sample's round trip. Files are made here byte by byte.
#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <vector>

#include "smfbytes.h"
#include "soundcheck.h"
#include "toolfixture.h"
#include "toolprocess.h"

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Result = ProcessResult;

// A chunk of a body given as hex (blanks ignored).
QByteArray chunk(const char* hex) { return chunk(QByteArray::fromHex(hex)); }

// A format 1 file at 480 ticks a quarter.
QByteArray format1(const QList<QByteArray>& chunks)
{
    QByteArray file = QByteArray::fromHex("4D546864 00000006 0001") + char(chunks.size() >> 8) + char(chunks.size()) +
                      QByteArray::fromHex("01E0");
    for (const QByteArray& c : chunks)
        file += c;
    return file;
}

// One event of a file: its absolute tick and its bytes (status first; a
// meta event's type and data without the length).
struct FileEvent {
    uint32_t Tick;
    QByteArray Bytes;
};

// The events of every track of a standard MIDI file, in file order, with
// each track's end; empty when the bytes do not walk.
QList<std::vector<FileEvent>> walk(const QByteArray& file)
{
    QList<std::vector<FileEvent>> tracks;
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
    qsizetype pos = 14;
    while (pos + 8 <= file.size()) {
        const uint32_t length = qFromBigEndian<quint32>(p + pos + 4);
        if (length > file.size() - pos - 8)
            return {};
        const uint8_t* at = p + pos + 8;
        const uint8_t* end = at + length;
        bool whole = true;
        const auto number = [&] {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                if (at == end)
                    break;
                v = v << 7 | (*at & 0x7F);
                if (!(*at++ & 0x80))
                    return v;
            }
            whole = false;
            return v;
        };
        const auto take = [&](uint32_t size) {
            if (size > uint32_t(end - at)) {
                whole = false;
                size = uint32_t(end - at);
            }
            const QByteArray bytes(reinterpret_cast<const char*>(at), int(size));
            at += size;
            return bytes;
        };
        std::vector<FileEvent> events;
        uint32_t tick = 0;
        uint8_t running = 0;
        while (at < end && whole) {
            tick += number();
            if (at == end)
                return {};
            uint8_t status = *at;
            if (status & 0x80)
                ++at;
            else
                status = running;
            QByteArray bytes(1, char(status));
            if (status == 0xFF) {
                bytes += take(1);
                bytes += take(number());
            } else if (status == 0xF0 || status == 0xF7) {
                bytes += take(number());
            } else if (status & 0x80) {
                running = status;
                bytes += take((status & 0xE0) == 0xC0 ? 1 : 2);
            } else {
                return {};
            }
            events.push_back({tick, bytes});
        }
        if (!whole)
            return {};
        tracks << events;
        pos += 8 + qsizetype(length);
    }
    return tracks;
}

// The file with only channel `channel`'s messages: meta events and sysex
// stay, so the channel plays alone at the file's times.
QByteArray channelAlone(const QByteArray& file, int channel)
{
    QList<QByteArray> chunks;
    for (const std::vector<FileEvent>& events : walk(file)) {
        QByteArray body;
        uint32_t last = 0;
        for (const FileEvent& e : events) {
            const auto status = uint8_t(e.Bytes[0]);
            if (status < 0xF0 && (status & 0x0F) != channel)
                continue;
            body += vlq(e.Tick - last);
            last = e.Tick;
            if (status == 0xFF)
                body += e.Bytes.left(2) + vlq(uint32_t(e.Bytes.size() - 2)) + e.Bytes.mid(2);
            else if (status >= 0xF0)
                body += e.Bytes.left(1) + vlq(uint32_t(e.Bytes.size() - 1)) + e.Bytes.mid(1);
            else
                body += e.Bytes;
        }
        chunks << chunk(body);
    }
    return format1(chunks).replace(12, 2, file.mid(12, 2));
}

// fluidsynth renders as a GS or XG module plays: answering the system
// messages sent to device 17 (0x10), as such modules do from the start, so
// that it resets at a GS or XG reset as at a General MIDI one; fluidsynth
// 2.3 answers only those sent to every device unless it is told.
const QString answersAsAModule = QStringLiteral("synth.device-id=16");

class KvtoolMidiImport : public KvtoolWork {
protected:
    bool Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray Read(const QString& name)
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // kvtool converts `in` to `out`; the test stops on a failure.
    void Convert(const QString& in, const QString& out)
    {
        const Result converted = Tool({QStringLiteral("convert"), Path(in), Path(out)});
        ASSERT_EQ(converted.Code, 0) << qPrintable(in) << ": " << qPrintable(converted.Errors);
    }
    // The bytes of a MIDI file imported by kvtool and exported again.
    QByteArray Exported(const QByteArray& file)
    {
        if (!Write(QStringLiteral("in.mid"), file))
            return {};
        Convert(QStringLiteral("in.mid"), QStringLiteral("out.mid"));
        return Read(QStringLiteral("out.mid"));
    }
    // fluidsynth's rendering of channel `channel` of a file alone, or
    // nothing when fluidsynth or its sound font is missing.
    QByteArray RenderChannel(const QByteArray& file, int channel)
    {
        const QString fluidsynth = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
        const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
        if (fluidsynth.isEmpty() || !QFile::exists(font))
            return {};
        EXPECT_TRUE(Write(QStringLiteral("alone.mid"), channelAlone(file, channel)));
        QFile::remove(Path(QStringLiteral("alone.wav")));
        const Result r = RunProcess(fluidsynth,
                                    {QStringLiteral("-ni"), QStringLiteral("-o"), answersAsAModule, QStringLiteral("-F"),
                                     Path(QStringLiteral("alone.wav")), font, Path(QStringLiteral("alone.mid"))},
                                    Environment, Work.path());
        EXPECT_EQ(r.Code, 0) << qPrintable(r.Errors);
        return Read(QStringLiteral("alone.wav"));
    }
    // fluidsynth renders channel `channel` of the export as it renders the
    // original: audible, within 0.5 dB, and, where the instrument is what is
    // checked, with a loudness curve alike. False when nothing could render.
    bool ExpectChannelPlaysAlike(const QByteArray& file, const QByteArray& out, int channel, bool sameCurve)
    {
        const QByteArray original = RenderChannel(file, channel);
        if (original.isEmpty())
            return false;
        const QByteArray exported = RenderChannel(out, channel);
        const WavSound sounds[2] = {readWav(original), readWav(exported)};
        EXPECT_TRUE(sounds[0].Error.isEmpty() && sounds[1].Error.isEmpty()) << "channel " << channel;
        const double db[2] = {energyDb(sounds[0]), energyDb(sounds[1])};
        EXPECT_GT(db[0], 60) << "channel " << channel << " sounds";
        EXPECT_NEAR(db[1], db[0], 0.5) << "channel " << channel;
        if (sameCurve)
            EXPECT_GT(correlation(envelope(sounds[0]), envelope(sounds[1])), 0.99) << "channel " << channel;
        return true;
    }
    // The lines of "info" below the root, trimmed.
    QStringList Objects(const QString& name)
    {
        const Result info = Tool({QStringLiteral("info"), Path(name)});
        EXPECT_EQ(info.Code, 0) << qPrintable(info.Errors);
        return InfoLinesBelowRoot(info.Out);
    }
};

// Every whole tempo from 40 to 240, a beat each, stored as most writers
// store them (the microseconds rounded: 666,667 for 90, 545,455 for 110,
// 779,221 for 77). Imported and exported, each is the same tempo at the
// same beat (the export's own microseconds, truncated, read as it), and an
// export imported and exported again is the same file.
TEST_F(KvtoolMidiImport, RoundedTempiComeInAndGoOutAsTheirWholeTempo)
{
    QByteArray map;
    for (int tempo = 40; tempo <= 240; ++tempo) {
        const auto us = uint32_t(std::lround(60000000.0 / tempo));
        map += vlq(tempo == 40 ? 0 : 480) + QByteArray::fromHex("FF5103") + char(us >> 16) + char(us >> 8) + char(us);
    }
    map += QByteArray::fromHex("00FF2F00");
    // A note at the first and at the last tempo.
    const QByteArray notes = QByteArray::fromHex("00903C64 8360803C00") + vlq(200 * 480 - 480) +
                             QByteArray::fromHex("903E64 8360803E00 00FF2F00");
    ASSERT_TRUE(Write(QStringLiteral("tempi.mid"), format1({chunk(map), chunk(notes)})));
    Convert(QStringLiteral("tempi.mid"), QStringLiteral("out.mid"));
    Convert(QStringLiteral("out.mid"), QStringLiteral("again.mid"));

    std::map<uint32_t, int> tempi;  // by tick, at 240 ticks a quarter
    int records = 0;
    for (const std::vector<FileEvent>& track : walk(Read(QStringLiteral("out.mid"))))
        for (const FileEvent& e : track)
            if (e.Bytes.startsWith(QByteArray::fromHex("FF51")) && e.Bytes.size() == 5) {
                const auto* d = reinterpret_cast<const uint8_t*>(e.Bytes.constData() + 2);
                const int us = d[0] << 16 | d[1] << 8 | d[2];
                EXPECT_EQ(us, 60000000 / int(std::lround(60000000.0 / us))) << "written as Korvane writes a tempo";
                tempi[e.Tick] = int(std::lround(60000000.0 / us));
                ++records;
            }
    EXPECT_EQ(records, 201);
    for (int tempo = 40; tempo <= 240; ++tempo)
        EXPECT_EQ(tempi[uint32_t(tempo - 40) * 240], tempo) << "at beat " << tempo - 40;
    EXPECT_EQ(Read(QStringLiteral("again.mid")), Read(QStringLiteral("out.mid")));
}

// Two files as sequencers write them, three channels each: a piano and
// drums that set no levels beside strings that set theirs at 0; and a file
// that resets the synthesizer at 0 and sets every channel's levels a few
// ticks later, before its first note. Exported, each channel (rendered alone
// by fluidsynth) sounds within 0.5 dB of the original, and the export writes
// the levels the channel played with: where the file set none, volume 100
// and pan 64, as a General MIDI player starts every channel. So does a
// channel kept at expression 64, and one whose volume a General MIDI, GS or
// XG reset cancels.
TEST_F(KvtoolMidiImport, AnExportKeepsEachChannelsLevel)
{
    const QByteArray map = QByteArray::fromHex("00FF5103 07A120 00FF2F00");
    // Two notes a beat each, from tick `at` (hex of the delta), on a channel.
    auto notes = [](const char* at, char channel, const char* pitches) {
        const QByteArray p = QByteArray::fromHex(pitches);
        QByteArray body;
        for (int i = 0; i < p.size(); ++i)
            body += (i == 0 ? QByteArray::fromHex(at) : QByteArray(1, 0)) + char(0x90 | channel) + p[i] +
                    char(100) + vlq(480) + char(0x80 | channel) + p[i] + char(0);
        return body + QByteArray::fromHex("00FF2F00");
    };
    struct Channel {
        int channel;
        const char* levels;  // the export's four controllers, as hex: 7, 10, 91, 93
    };
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<Channel> channels;
    };
    const QByteArray reset = QByteArray::fromHex("00F005 7E7F0901F7");
    const Case cases[] = {
        {"no levels beside strings with theirs",
         format1({chunk(map), chunk(QByteArray::fromHex("00FF0305") + "Piano" + QByteArray::fromHex("00C000") +
                                    notes("00", 0, "3C40")),
                  chunk(QByteArray::fromHex("00FF0305") + "Drums" + notes("00", 9, "2426")),
                  chunk(QByteArray::fromHex("00FF0307") + "Strings" + QByteArray::fromHex("00C130 00B10764 00B10A30") +
                        notes("00", 1, "4348"))}),
         {{0, "B00764 B00A40 B05B00 B05D00"}, {9, "B90764 B90A40 B95B00 B95D00"}, {1, "B10764 B10A30 B15B00 B15D00"}}},
        {"levels a few ticks in, after a reset",
         format1({chunk(map),
                  chunk(reset + QByteArray::fromHex("00C000 05B00750 00B00A14 01B05B3C 00B05D1E") + notes("04", 0, "3C40")),
                  chunk(QByteArray::fromHex("03B90778") + notes("09", 9, "2426")),
                  chunk(QByteArray::fromHex("00C130 04B10746 00B10A60") + notes("08", 1, "4348"))}),
         {{0, "B00750 B00A14 B05B3C B05D1E"}, {9, "B90778 B90A40 B95B00 B95D00"}, {1, "B10746 B10A60 B15B00 B15D00"}}},
        // A track without notes (lyrics) is imported on the first channel:
        // it carries that channel's levels, not a player's start, which its
        // export would set after the piano's.
        {"a text-only track after a piano that sets its volume",
         format1({chunk(map), chunk(QByteArray::fromHex("00C000 00B00740") + notes("00", 0, "3C40")),
                  chunk(QByteArray::fromHex("00FF0306") + "Lyrics" + QByteArray::fromHex("8170FF0502") + "la" +
                        QByteArray::fromHex("00FF2F00"))}),
         {{0, "B00740 B00A40 B05B00 B05D00"}}},
        // Every channel's volume set in the first track, beside the tempo
        // map, before the note tracks, which set none.
        {"levels set in the first track",
         format1({chunk("00FF5103 07A120 00B00732 00B1076E 00B9075A 00FF2F00"),
                  chunk(QByteArray::fromHex("00C000") + notes("00", 0, "3C40")), chunk(notes("00", 9, "2426")),
                  chunk(QByteArray::fromHex("00C130") + notes("00", 1, "4348"))}),
         {{0, "B00732 B00A40 B05B00 B05D00"}, {9, "B9075A B90A40 B95B00 B95D00"}, {1, "B1076E B10A40 B15B00 B15D00"}}},
        // The instrument holds no expression: the channel's volume plays it
        // (100 at expression 64 sounds as 50 at 127).
        {"an expression of 64 before the first note",
         format1({chunk(map), chunk(QByteArray::fromHex("00C000 00B00764 00B00B40") + notes("00", 0, "3C40"))}),
         {{0, "B00732 B00A40 B05B00 B05D00"}}},
        // A reset sets every channel back to a player's start: a level set
        // before it plays no more.
        {"a volume of 40 before a General MIDI reset",
         format1({chunk(map), chunk(QByteArray::fromHex("00B00728 0AF005 7E7F0901F7") + notes("0A", 0, "3C40"))}),
         {{0, "B00764 B00A40 B05B00 B05D00"}}},
        {"a volume of 40 before a GS reset",
         format1({chunk(map),
                  chunk(QByteArray::fromHex("00B00728 0AF00A 41104212 40007F00 41F7") + notes("0A", 0, "3C40"))}),
         {{0, "B00764 B00A40 B05B00 B05D00"}}},
        {"a volume of 40 before an XG reset",
         format1({chunk(map), chunk(QByteArray::fromHex("00B00728 0AF008 43104C00 007E00F7") + notes("0A", 0, "3C40"))}),
         {{0, "B00764 B00A40 B05B00 B05D00"}}},
    };
    bool rendered = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = Exported(c.file);
        ASSERT_FALSE(out.isEmpty());
        for (const Channel& ch : c.channels) {
            // The four controllers at 0, in the export's order.
            QByteArray levels;
            for (const QByteArray& message : QByteArray(ch.levels).split(' '))
                levels += char(0) + QByteArray::fromHex(message);
            EXPECT_TRUE(out.contains(levels)) << "channel " << ch.channel << ": " << out.toHex().constData();
            rendered = ExpectChannelPlaysAlike(c.file, out, ch.channel, false) || rendered;
        }
    }
    if (!rendered)
        GTEST_SKIP() << "fluidsynth or its sound font is missing: the levels were checked, not the sound";
}

// Each channel plays the instrument the file plays it with, whichever track
// sets it: a set-up track that resets the synthesizer at 0 and gives the
// lead program 56 and the pad program 48 five ticks in, beside the lead's
// and the pad's tracks, which set none; and a channel given program 0 at 0
// and program 40 half a beat later, its notes from the next beat, which
// plays the violin. Exported, each channel's track starts with that program,
// and fluidsynth renders each channel of the export as it renders the
// original: within 0.5 dB, its loudness over time alike (the wrong
// instrument, piano for strings, is far apart). A program change a few
// ticks after a channel's first note, and none before it, is the channel's
// program: its export plays the violin from the first note; of two at that
// tick, the one a player keeps (the later track's).
TEST_F(KvtoolMidiImport, AnExportPlaysEachChannelsInstrument)
{
    const QByteArray map = QByteArray::fromHex("00FF5103 07A120 00FF2F00");
    // Two notes two beats each, the first `delta` ticks after the track's
    // last event.
    auto notes = [](uint32_t delta, char channel, const char* pitches) {
        const QByteArray p = QByteArray::fromHex(pitches);
        QByteArray body;
        for (int i = 0; i < p.size(); ++i)
            body += (i == 0 ? vlq(delta) : QByteArray(1, 0)) + char(0x90 | channel) + p[i] + char(100) + vlq(960) +
                    char(0x80 | channel) + p[i] + char(0);
        return body + QByteArray::fromHex("00FF2F00");
    };
    struct Channel {
        int channel;
        const char* program;  // the program change the export starts the channel's track with
    };
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<Channel> channels;
        QByteArray playsAs;  // the file the export sounds like, when not the file itself
    };
    // A pickup note of an eighth, the program change five ticks into it,
    // then the melody: the channel means the violin throughout.
    const QByteArray pickup = QByteArray::fromHex("0090 4C64 05C028 37804C00") + notes(0, 0, "4F4C48");
    const Case cases[] = {
        {"programs on a set-up track",
         format1({chunk(map),
                  chunk(QByteArray::fromHex("00FF0305") + "Setup" + QByteArray::fromHex("00F005 7E7F0901F7 05C038 00C130 00FF2F00")),
                  chunk(QByteArray::fromHex("00FF0304") + "Lead" + notes(480, 0, "4845")),
                  chunk(QByteArray::fromHex("00FF0303") + "Pad" + notes(480, 1, "3C43"))}),
         {{0, "C038"}, {1, "C130"}}},
        {"the second of two programs before the first note",
         format1({chunk(map), chunk(QByteArray::fromHex("00C000 8170C028") + notes(240, 0, "4C4F"))}),
         {{0, "C028"}}},
        {"a program five ticks after the first note",
         format1({chunk(map), chunk(pickup)}),
         {{0, "C028"}},
         format1({chunk(map), chunk(QByteArray::fromHex("00C028 00904C64 3C804C00") + notes(0, 0, "4F4C48"))})},
        // The violin's program five ticks in, and at that tick in a later
        // track the clarinet's: a player keeps the clarinet.
        {"two programs at one tick after the first note, in two tracks",
         format1({chunk(map), chunk(pickup), chunk(QByteArray::fromHex("05C049 00FF2F00"))}),
         {{0, "C049"}},
         format1({chunk(map), chunk(QByteArray::fromHex("00C049 00904C64 3C804C00") + notes(0, 0, "4F4C48"))})},
    };
    bool rendered = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = Exported(c.file);
        ASSERT_FALSE(out.isEmpty());
        for (const Channel& ch : c.channels) {
            EXPECT_TRUE(out.contains(char(0) + QByteArray::fromHex(ch.program) + char(0) + char(0xB0 | ch.channel)))
                << "channel " << ch.channel << ": " << out.toHex().constData();
            rendered = ExpectChannelPlaysAlike(c.playsAs.isEmpty() ? c.file : c.playsAs, out, ch.channel, true) ||
                       rendered;
        }
    }
    if (!rendered)
        GTEST_SKIP() << "fluidsynth or its sound font is missing: the programs were checked, not the sound";
}

// A track name written by a Windows program ("Cello – solo", the dash byte
// 0x96 of its code page, not UTF-8) comes in with its dash, shows in the
// project, which stores it as that byte, and goes out in the MIDI file as
// UTF-8.
TEST_F(KvtoolMidiImport, AWindowsTrackNameKeepsItsDash)
{
    const QByteArray name("Cello \x96 solo");
    ASSERT_TRUE(Write(QStringLiteral("cello.mid"),
                      format1({chunk("00FF5103 07A120 00FF2F00"),
                               chunk(QByteArray::fromHex("00FF03") + char(name.size()) + name +
                                     QByteArray::fromHex("00C02A 00903C64 8360803C00 00FF2F00"))})));
    Convert(QStringLiteral("cello.mid"), QStringLiteral("cello.kvp"));
    Convert(QStringLiteral("cello.kvp"), QStringLiteral("cello-out.mid"));
    const QString dashed = QStringLiteral("Cello \u2013 solo");
    for (const char* file : {"cello.kvp", "cello-out.mid"})
        EXPECT_EQ(Objects(QString::fromLatin1(file)).filter(QStringLiteral("[TRAK]")).value(0).section(QStringLiteral(" ["), 0, 0),
                  dashed)
            << file;
    EXPECT_TRUE(Read(QStringLiteral("cello.kvp")).contains(name));
    const QByteArray utf8 = QByteArray::fromHex("00FF030E") + dashed.toUtf8();
    EXPECT_TRUE(Read(QStringLiteral("cello-out.mid")).contains(utf8));
}

// The shipped Tempo Track sample, composed and exported: its tempo track is
// the file's first track (the writer knows it by its name), and the file
// imported again holds its tempo track and note tracks, with no note track
// made of the tempo map.
TEST_F(KvtoolMidiImport, TheTempoTrackSampleRoundTripsWithoutAnEmptyNoteTrack)
{
    const QString sample =
        QStringLiteral(KV_BIN_DIR "/Sample Projects/Tempo Track - an accelerando and a ritardando.kvp");
    ASSERT_TRUE(QFile::exists(sample));
    const Result composed = Tool({QStringLiteral("compose"), sample, QStringLiteral("--from"), QStringLiteral("0"),
                                  QStringLiteral("--to"), QStringLiteral("7680"), QStringLiteral("--seed"),
                                  QStringLiteral("5"), QStringLiteral("-o"), Path(QStringLiteral("song.kvp"))});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    Convert(QStringLiteral("song.kvp"), QStringLiteral("song.mid"));

    const QByteArray file = Read(QStringLiteral("song.mid"));
    ASSERT_GE(file.size(), 40);
    EXPECT_TRUE(file.mid(22).startsWith(QByteArray::fromHex("00FF030B") + "Tempo Track")) << "the first track";
    const QStringList project = Objects(QStringLiteral("song.kvp"));
    const QStringList imported = Objects(QStringLiteral("song.mid"));
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_TRUE(imported[0].startsWith(QLatin1String("Tempo Track [Tpol] events "))) << qPrintable(imported[0]);
    QStringList projectTracks, importedTracks;
    for (const QString& line : project.filter(QStringLiteral("[TRAK]")))
        projectTracks << line.section(QStringLiteral(" ["), 0, 0);
    for (const QString& line : imported.filter(QStringLiteral("[TRAK]")))
        importedTracks << line.section(QStringLiteral(" ["), 0, 0);
    EXPECT_EQ(importedTracks, projectTracks) << qPrintable(imported.join(QLatin1Char('\n')));
}

}  // namespace
