// The program's own synthesizer as its user hears it: FluidSynth on its
// "file" audio driver (KORVANE_AUDIO_DRIVER=file), which writes what it
// plays into a WAV file as it plays, and fluidsynth's render of the
// program's own MIDI export to compare it with. The fixture of the test
// programs that listen; each includes it once.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <cstdlib>
#include <iostream>

#include "maxmidi.h"
#include "maxmidimemory.h"
#include "maxmidisynth.h"
#include "programfixture.h"
#include "smfbytes.h"
#include "soundcheck.h"

namespace {

// The program's toolkit, for the whole test program: the synthesizer as
// the one output, its audio written into a file as the user's own
// KORVANE_AUDIO_DRIVER=file writes it, and an in-memory input to record
// from.
struct SynthToolkit {
    SynthToolkit()
    {
        qputenv("KORVANE_AUDIO_DRIVER", "file");
        Wav = Dir.filePath(QStringLiteral("fluidsynth.wav"));
        KVMaxMidiSetup setup;
        KVSynthOptions options;
        options.FileName = Wav;
        const QStringList inputs{QStringLiteral("Memory In")};
        setup.Ports.push_back(std::make_unique<KVMemoryMidiPorts>(QStringList(), inputs));
        setup.Mapper = std::make_unique<KVSynthMidiPorts>(options);
        Midi = std::make_unique<TMaxMidi>(std::move(setup));
    }
    QTemporaryDir Dir;
    QString Wav;
    std::unique_ptr<TMaxMidi> Midi;
};

SynthToolkit& synthToolkit()
{
    static SynthToolkit made;
    return made;
}

// One part of a file: a track on `channel` that sets its program, pan and
// volume at 0 and plays `bar` (a quarter a pitch, each sounding 220 ticks)
// over and over for eight measures.
struct Part {
    int channel, program, pan, volume;
    std::vector<int> bar;
    const char* name = nullptr;  // the track's name, if it has one
};

// A format 1 file at 240 ticks a quarter and 120 beats a minute: the tempo
// map, then a track a part.
QByteArray partsFile(const std::vector<Part>& parts)
{
    QByteArray file = QByteArray::fromHex("4D546864 00000006 0001") + char(0) + char(parts.size() + 1) +
                      QByteArray::fromHex("00F0") + chunk(QByteArray::fromHex("00FF510307A120 00FF2F00"));
    for (const Part& p : parts) {
        const char control = char(0xB0 | p.channel);
        QByteArray body;
        if (p.name)
            body = QByteArray::fromHex("00FF03") + char(qstrlen(p.name)) + p.name;
        body += QByteArray(1, 0) + char(0xC0 | p.channel) + char(p.program) + QByteArray(1, 0) + control +
                          char(10) + char(p.pan) + QByteArray(1, 0) + control + char(7) + char(p.volume);
        // A pitch of 0 is a beat without a note.
        uint32_t wait = 0;
        for (int beat = 0; beat < 32; ++beat) {
            const int pitch = p.bar[size_t(beat) % p.bar.size()];
            if (pitch == 0) {
                wait += 240;
                continue;
            }
            body += vlq(wait) + char(0x90 | p.channel) + char(pitch) + char(100) + vlq(220) +
                    char(0x80 | p.channel) + char(pitch) + char(0);
            wait = 20;
        }
        file += chunk(body + vlq(wait) + QByteArray::fromHex("FF2F00"));
    }
    return file;
}

// The violin, hard left, at the instrument's full volume: what most tests
// play.
const Part violinLeft{0, 40, 0, 100, {69, 76}};

class SynthPlay : public LostWork {
protected:
    void SetUp() override
    {
        Fluidsynth = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
        if (KVSynthOptions::DefaultSoundFont().isEmpty() || Fluidsynth.isEmpty())
            GTEST_SKIP() << "no fluidsynth or no General MIDI sound font";
        LostWork::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo(synthToolkit().Wav).isFile())
            GTEST_SKIP() << "FluidSynth has no file driver here: " << Sink.Messages.join(" | ").toStdString();
    }
    void TearDown() override
    {
        if (Form && !IsSkipped())
            Type(Qt::Key_F12);
        LostWork::TearDown();
    }
    TMaxMidi* Toolkit() override { return synthToolkit().Midi.get(); }
    // Auditions sound on the first channel with a church organ, which
    // sustains as long as a note is held.
    void StoreSettings(TAbstrDBConnect& db) override
    {
        db.SetSetting(QStringLiteral("MIDI_OUT"), QStringLiteral("0"));
        db.SetSetting(QStringLiteral("MIDI_IN"), QStringLiteral("0"));
        db.SetSetting(QStringLiteral("PREVIEW_CHANNEL"), QStringLiteral("0"));
        db.SetSetting(QStringLiteral("PREVIEW_PATCH"), QStringLiteral("19"));
    }

    // The seconds the synthesizer has written so far.
    static double WrittenSeconds() { return wavSeconds(synthToolkit().Wav); }
    // Runs the event loop while the synthesizer writes `seconds` more.
    void Listen(double seconds)
    {
        const double until = WrittenSeconds() + seconds;
        ASSERT_TRUE(WaitFor([&] { return WrittenSeconds() >= until; }));
    }
    // What the synthesizer wrote from `from` on (in the file's seconds).
    static WavSound Heard(double from, double length)
    {
        const WavSound heard = readWavFile(synthToolkit().Wav, from, length);
        EXPECT_TRUE(heard.Error.isEmpty()) << heard.Error.toStdString();
        return heard;
    }
    // Plays with F9 for `seconds` and stops with F12: what was heard, from
    // a moment after the start (the first note's attack) to a moment before
    // the stop.
    WavSound PlayFor(double seconds)
    {
        const double start = WrittenSeconds();
        Type(Qt::Key_F9);
        Listen(seconds);
        Type(Qt::Key_F12);
        return Heard(start + 0.1, seconds - 0.2);
    }

    // Opens a file of the parts with File > Open; the opened view.
    TAbstrMusicForm* OpenMidiFile(const std::vector<Part>& parts, const char* name = "tune.mid")
    {
        return OpenMidiBytes(partsFile(parts), name);
    }
    TAbstrMusicForm* OpenMidiBytes(const QByteArray& bytes, const char* name)
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        OpenFromTheMenu(path);
        TAbstrMusicForm* view = ActiveView();
        EXPECT_NE(view, nullptr);
        EXPECT_NE(view, View) << Sink.Messages.join(" | ").toStdString();
        return view;
    }

    // fluidsynth's render of the program's own MIDI export of the root, from
    // `from` seconds on.
    WavSound Exported(TAbstrMusicObject* root, double from, double length)
    {
        const QString mid = Dir.filePath(QStringLiteral("export.mid"));
        QFile::remove(mid);
        Factory->Save(mid, root);
        EXPECT_TRUE(QFileInfo(mid).isFile()) << Sink.Messages.join(" | ").toStdString();
        return Rendered(mid, from, length);
    }
    // fluidsynth's render of a MIDI file.
    WavSound Rendered(const QString& mid, double from, double length)
    {
        const QString wav = Dir.filePath(QStringLiteral("export.wav"));
        QFile::remove(wav);
        QProcess render;
        // At the gain the synthesizer plays with at the device's own volume,
        // so that the two are as loud.
        render.start(Fluidsynth, {QStringLiteral("-ni"), QStringLiteral("-g"), QStringLiteral("0.76"),
                                  QStringLiteral("-F"), wav, KVSynthOptions::DefaultSoundFont(), mid});
        EXPECT_TRUE(render.waitForFinished(60000));
        return readWavFile(wav, from, length);
    }

    // The heard stretch sounds as the export's render: as loud, its
    // instruments (band levels within a few dB of each other's shape, of
    // both channels and of each alone: a part panned hard to one side is
    // heard there) and its pans (balance).
    static void ExpectAlike(const WavSound& heard, const WavSound& rendered, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(heard.Error.isEmpty() && rendered.Error.isEmpty());
        ASSERT_GT(energyDb(heard), 100) << "the synthesizer sounds";
        const double level[2] = {energyDb(rendered), energyDb(heard)};
        const double balance[2] = {balanceDb(rendered), balanceDb(heard)};
        std::cout << what << ": " << level[1] - level[0] << " dB louder than the export, balance " << balance[1]
                  << " dB (export " << balance[0] << " dB), band levels";
        const WavSound sides[3][2] = {{rendered, heard},
                                      {rendered.Side(0), heard.Side(0)},
                                      {rendered.Side(1), heard.Side(1)}};
        for (const auto& side : sides) {
            if (energyDb(side[0]) < level[0] - 20)
                continue;  // a side that only the other's echo reaches
            const double distance = spectralDistance(bandLevels(side[0]), bandLevels(side[1]));
            std::cout << " " << distance;
            EXPECT_LT(distance, kSameInstrument);
        }
        std::cout << " dB apart (both, left, right)\n";
        EXPECT_NEAR(level[1], level[0], 1.5);
        EXPECT_NEAR(balance[1], balance[0], 3.0);
    }
    // The mean band-level difference below which two renders are taken for
    // the same instrument: the right instrument through the program lies
    // within about 1.5 dB of the export's render; a piano for the export's
    // strings, flute or drum kit lies 5 dB and more away.
    static constexpr double kSameInstrument = 3.0;

    // After a Stop at the file's second `stopped`: the notes it ended fade
    // as notes that end fade in fluidsynth (its render of dense notes that
    // end together is near -63 dBFS a second later and near -80 dBFS half
    // a second after that). A note left sounding stays as loud as it was
    // (-14 to -27 dBFS were heard), and so do faint remains of one (near
    // -52 dBFS).
    void ExpectSilentAfterStop(double stopped, const std::string& what)
    {
        SCOPED_TRACE(what);
        const double sounding = levelDbfs(Heard(stopped - 0.4, 0.35));
        Listen(stopped + 2.1 - WrittenSeconds());
        const double second = levelDbfs(Heard(stopped + 1.0, 0.5));
        const double later = levelDbfs(Heard(stopped + 1.5, 0.5));
        std::cout << what << ": " << sounding << " dBFS before the Stop, " << second << " dBFS 1 s after, "
                  << later << " dBFS 1.5 s after\n";
        EXPECT_GT(sounding, -45) << "it played up to the Stop";
        EXPECT_LT(second, -50) << "a note sounds on after the Stop";
        EXPECT_LT(later, -68) << "a note sounds on after the Stop";
    }

    // The time line's ruler of a view: the parent of its "Zoom In" button.
    static QWidget* Ruler(TAbstrMusicForm* view)
    {
        for (QToolButton* button : view->findChildren<QToolButton*>())
            if (button->toolTip() == QLatin1String("Zoom In"))
                return button->parentWidget();
        return nullptr;
    }
    // A click on the ruler at a tick: the left button moves the play start,
    // the right one the play end.
    void ClickRuler(TAbstrMusicForm* view, int time, Qt::MouseButton button)
    {
        QWidget* ruler = Ruler(view);
        ASSERT_NE(ruler, nullptr);
        QWidget* line = TimeLine(view);
        const QPoint at = ruler->mapFrom(view, line->mapTo(view, QPoint(TimeLineX(time, view), 0)));
        QTest::mouseClick(ruler, button, Qt::NoModifier, QPoint(at.x(), 5));
        QCoreApplication::processEvents();
    }

    // Holds the button pressed while the synthesizer writes `seconds`, then
    // releases it: the file's second of the release.
    double HoldAndRelease(QAbstractButton* button, double seconds)
    {
        QTest::mousePress(button, Qt::LeftButton);
        Listen(seconds);
        const double released = WrittenSeconds();
        QTest::mouseRelease(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return released;
    }
    // After an audition's release: sounding while held, silent a moment
    // after (an organ's note held on sounds as loud as before).
    void ExpectEndsAtRelease(double released, const char* what)
    {
        SCOPED_TRACE(what);
        Listen(1.6);
        const double held = energyDb(Heard(released - 0.8, 0.7));
        const double after = energyDb(Heard(released + 0.8, 0.7));
        std::cout << what << ": " << held << " dB held, " << after << " dB after the release\n";
        EXPECT_GT(held, 100) << "the audition sounds";
        EXPECT_LT(after, held - 40) << "a note sounds on after the release";
    }

    // The answer to a modal window with an "Audition" button: the button
    // held `seconds` and released, the note heard to end at the release,
    // the window closed; `opened` tells that such a window came.
    std::function<int(QDialog*)> Audition(const char* what, double seconds, bool* opened = nullptr)
    {
        return [this, what, seconds, opened](QDialog* dialog) {
            dialog->show();
            QCoreApplication::processEvents();
            QAbstractButton* audition = buttonOf(dialog, "Audition");
            if (!audition)
                return int(QDialog::Rejected);
            if (opened)
                *opened = true;
            ExpectEndsAtRelease(HoldAndRelease(audition, seconds), what);
            return int(QDialog::Rejected);
        };
    }

    QString Fluidsynth;
};

}  // namespace
