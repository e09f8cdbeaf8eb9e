// What the user hears from the program's own synthesizer: FluidSynth on its
// "file" audio driver (KORVANE_AUDIO_DRIVER=file), which writes what it
// plays into a WAV file as it plays. The program is driven as its user
// drives it: File > Open, F9 and F12, the Instrument window, the ruler, the
// Loop button, Compose while playing, and the auditions of the repository
// windows and the Pattern Generator form. Each stretch the synthesizer wrote
// is compared with fluidsynth's render of the program's own MIDI export of
// what it played: the levels of its 1/3-octave bands (the instrument) and
// its left/right balance (the pan).
#include "synthfixture.h"

namespace {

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
