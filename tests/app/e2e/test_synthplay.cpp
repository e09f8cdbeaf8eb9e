// What the user hears from the program's own synthesizer: FluidSynth on its
// "file" audio driver (KORVANE_AUDIO_DRIVER=file), which writes what it
// plays into a WAV file as it plays. The program is driven as its user
// drives it: File > Open, F9 and F12, the Instrument window, the ruler, the
// Loop button, Compose while playing, and the auditions of the repository
// windows and the Pattern Generator form. Each stretch the synthesizer wrote
// is compared with fluidsynth's render of the program's own MIDI export of
// what it played: the levels of its 1/3-octave bands (the instrument) and
// its left/right balance (the pan).
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <cstdlib>
#include <iostream>

#include "maxmidi.h"
#include "maxmidisynth.h"
#include "programfixture.h"
#include "smfbytes.h"
#include "soundcheck.h"

namespace {

// The program's toolkit, for the whole test program: the synthesizer as
// the one output, its audio written into a file as the user's own
// KORVANE_AUDIO_DRIVER=file writes it.
struct SynthToolkit {
    SynthToolkit()
    {
        qputenv("KORVANE_AUDIO_DRIVER", "file");
        Wav = Dir.filePath(QStringLiteral("fluidsynth.wav"));
        KVMaxMidiSetup setup;
        KVSynthOptions options;
        options.FileName = Wav;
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
};

// A format 1 file at 240 ticks a quarter and 120 beats a minute: the tempo
// map, then a track a part.
QByteArray partsFile(const std::vector<Part>& parts)
{
    QByteArray file = QByteArray::fromHex("4D546864 00000006 0001") + char(0) + char(parts.size() + 1) +
                      QByteArray::fromHex("00F0") + chunk(QByteArray::fromHex("00FF510307A120 00FF2F00"));
    for (const Part& p : parts) {
        const char control = char(0xB0 | p.channel);
        QByteArray body = QByteArray(1, 0) + char(0xC0 | p.channel) + char(p.program) + QByteArray(1, 0) + control +
                          char(10) + char(p.pan) + QByteArray(1, 0) + control + char(7) + char(p.volume);
        for (int beat = 0; beat < 32; ++beat) {
            const char pitch = char(p.bar[size_t(beat) % p.bar.size()]);
            body += vlq(beat == 0 ? 0 : 20) + char(0x90 | p.channel) + pitch + char(100) + vlq(220) +
                    char(0x80 | p.channel) + pitch + char(0);
        }
        file += chunk(body + vlq(20) + QByteArray::fromHex("FF2F00"));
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
        const QString path = Dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        const QByteArray bytes = partsFile(parts);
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
        const QString wav = Dir.filePath(QStringLiteral("export.wav"));
        QFile::remove(mid);
        QFile::remove(wav);
        Factory->Save(mid, root);
        EXPECT_TRUE(QFileInfo(mid).isFile()) << Sink.Messages.join(" | ").toStdString();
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

// A violin panned hard left and a quieter flute hard right, imported: each
// plays with its instrument, pan and level at the first Play after opening,
// at a Play after Stop, from a moved play start and on a loop's second
// pass; each time as the export plays them.
TEST_F(SynthPlay, ImportedPartsPlayWithTheirInstrumentsPansAndLevelsAtEveryStart)
{
    TAbstrMusicForm* view = OpenMidiFile({violinLeft, {1, 73, 127, 70, {84, 81}}});
    ASSERT_NE(view, nullptr);
    const WavSound rendered = Exported(view->GetRootObject(), 0.1, 2.3);

    ExpectAlike(PlayFor(2.5), rendered, "the first Play after opening");
    ExpectAlike(PlayFor(2.5), rendered, "a Play after Stop");

    ClickRuler(view, 1920, Qt::LeftButton);
    EXPECT_GT(view->GetPlayStart(), 0);
    ExpectAlike(PlayFor(2.5), rendered, "a Play from a moved play start");

    // A range of two measures looped: its second pass.
    ClickRuler(view, 0, Qt::LeftButton);
    ClickRuler(view, 1920, Qt::RightButton);
    ASSERT_EQ(view->GetPlayStart(), 0);
    ASSERT_EQ(view->GetPlayEnd(), 1920);
    QToolButton* loop = ToolButton("LoopBtn");
    ASSERT_NE(loop, nullptr);
    QTest::mouseClick(loop, Qt::LeftButton);
    const double start = WrittenSeconds();
    Type(Qt::Key_F9);
    Listen(7.0);
    Type(Qt::Key_F12);
    QTest::mouseClick(loop, Qt::LeftButton);  // the controller's looping stays for the next test otherwise
    ExpectAlike(Heard(start + 4.1, 2.3), rendered, "a loop's second pass");
}

// A patch and a pan chosen in the Instrument window while nothing plays are
// heard at the next Play: the flute, hard right.
TEST_F(SynthPlay, APatchAndPanChosenWhileStoppedAreHeardAtTheNextPlay)
{
    TAbstrMusicForm* view = OpenMidiFile({violinLeft});
    ASSERT_NE(view, nullptr);
    PlayFor(1.0);

    const std::vector<TAbstrParameters*> tracks = TracksOf(view->GetRootObject());
    ASSERT_EQ(tracks.size(), 1u);
    PopupCommand(view, tracks[0]->GetOwner()->GetName().toUtf8().constData(), "Instrument...");
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Midi: ")))
            window = w;
    ASSERT_NE(window, nullptr);
    QComboBox* patch = nullptr;
    for (QComboBox* box : window->findChildren<QComboBox*>())
        if (box->toolTip() == QLatin1String("MIDI Patch"))
            patch = box;
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->currentIndex(), 40);
    patch->setFocus();
    for (int i = 40; i < 73; ++i)
        QTest::keyClick(patch, Qt::Key_Down);
    // The pan bar: the bar under the label "Pan".
    QSlider* pan = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == QLatin1String("Pan"))
            for (QSlider* bar : window->findChildren<QSlider*>()) {
                const int middle = bar->mapTo(window, bar->rect().center()).x();
                if (bar->orientation() == Qt::Vertical &&
                    std::abs(middle - label->mapTo(window, label->rect().center()).x()) < bar->width())
                    pan = bar;
            }
    ASSERT_NE(pan, nullptr);
    ASSERT_EQ(pan->value(), 0) << "the file's pan";
    pan->setFocus();
    QTest::keyClick(pan, Qt::Key_End);
    ASSERT_EQ(tracks[0]->GetInstrument()->GetAttributeValue(QStringLiteral("Patch"), -1), 73);
    ASSERT_EQ(tracks[0]->GetInstrument()->GetAttributeValue(QStringLiteral("Pan"), -1), 127);
    QTest::mouseClick(buttonOf(window, "Ok"), Qt::LeftButton);
    QCoreApplication::processEvents();

    const WavSound rendered = Exported(view->GetRootObject(), 0.1, 2.3);
    EXPECT_LT(balanceDb(rendered), -20) << "the export plays hard right";
    ExpectAlike(PlayFor(2.5), rendered, "the flute, hard right");
}

// Samples composed sound as the export plays them: the Note Tracks
// sample's flute, horn and cello, and the Midi Controllers sample's strings
// and pad under a controller track below them (whose instrument, on the
// first channel, gives it only a port). Then the Note Tracks sample played
// while it is composed.
TEST_F(SynthPlay, EachTrackOfASampleSoundsAsItsInstrumentPlayedAndWhileComposing)
{
    TAbstrMusicForm* view = nullptr;
    int before = 0;
    for (const char* sample : {"Midi Controllers", "Note Tracks"}) {
        view = OpenSampleStarting(sample);
        ASSERT_NE(view, nullptr) << sample;
        view->SetStartTime(0);
        view->SetEndTime(7680);
        before = Count(WM_COMPOSEDONE);
        Type(Qt::Key_F2);
        ASSERT_TRUE(WaitForDone(before)) << sample;
        ExpectAlike(PlayFor(3.0), Exported(view->GetRootObject(), 0.1, 2.8), sample);
    }

    // "Play Sequence during Compose", then Compose: each track plays its
    // own instrument as it is composed.
    QAction* realTime = Action("RealTime");
    ASSERT_NE(realTime, nullptr);
    ASSERT_TRUE(realTime->isEnabled());
    realTime->trigger();
    ASSERT_TRUE(realTime->isChecked());
    const double start = WrittenSeconds();
    Type(Qt::Key_F2);
    Listen(3.0);
    Type(Qt::Key_F12);
    realTime->trigger();  // stored as a setting: the tests after this one compose offline
    ASSERT_TRUE(WaitFor([&] { return Count(WM_COMPOSEDONE) > before + 1; }));
    ExpectAlike(Heard(start + 0.1, 2.6), Exported(view->GetRootObject(), 0.1, 2.6), "played while composing");
}

// The TR-808 kit chosen on channel 10 is the kit that plays.
TEST_F(SynthPlay, ADrumKitChosenOnChannelTenIsPlayed)
{
    TAbstrMusicForm* view = OpenMidiFile({{9, 25, 64, 100, {36, 39, 36, 38, 36, 36, 39, 38}}}, "kit.mid");
    ASSERT_NE(view, nullptr);
    ExpectAlike(PlayFor(2.5), Exported(view->GetRootObject(), 0.1, 2.3), "the TR-808 kit");
}

// A chord audition on the track's channel (the organ) leaves the track its
// own instrument: the next Play sounds the violin.
TEST_F(SynthPlay, AfterAChordAuditionPlayPlaysTheTracksOwnInstrument)
{
    TAbstrMusicForm* view = OpenMidiFile({violinLeft});
    ASSERT_NE(view, nullptr);
    bool opened = false;
    Sink.OnModal = Audition("the chord audition", 0.6, &opened);
    QTest::mouseClick(ToolButton("Chords"), Qt::LeftButton);
    Sink.OnModal = nullptr;
    EXPECT_TRUE(opened) << "the Chords window";
    ExpectAlike(PlayFor(2.5), Exported(view->GetRootObject(), 0.1, 2.3), "the violin after a chord audition");
}

// A scale audition and a pattern audition held and released: the organ's
// last note ends at the release.
TEST_F(SynthPlay, ScaleAndPatternAuditionsEndAtRelease)
{
    bool opened = false;
    Sink.OnModal = Audition("the scale audition", 1.5, &opened);
    QTest::mouseClick(ToolButton("Scales"), Qt::LeftButton);
    EXPECT_TRUE(opened) << "the Scales window";

    TAbstrMusicForm* view = OpenSampleStarting("Pattern Generator");
    ASSERT_NE(view, nullptr);
    opened = false;
    Sink.OnModal = Audition("the pattern audition", 1.5, &opened);
    RightClickEvent(view, "Pattern Generator", 3840);
    Sink.OnModal = nullptr;
    EXPECT_TRUE(opened) << "the pattern's editor";
}

}  // namespace
