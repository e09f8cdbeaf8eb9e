// Mute and Solo silence exactly the tracks they name, also where tracks
// share a channel (a piano's two hands on one channel, a drum part split
// over three tracks of channel 10), at the first Play and when clicked
// during playback: what the program's own synthesizer plays is compared
// with fluidsynth playing the program's MIDI export with only the tracks
// that are to sound.
#include "synthfixture.h"

namespace {

// The tracks of a format 1 file whose names are not among `names`, left
// out: the header's track count follows.
QByteArray withoutTracks(const QByteArray& file, const QStringList& names)
{
    QByteArray kept = file.left(14);
    int tracks = 0;
    for (qsizetype at = 14; at + 8 <= file.size();) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at + 4);
        const QByteArray track = file.mid(at, 8 + qsizetype(length));
        at += 8 + qsizetype(length);
        bool named = false;
        for (const QString& name : names)
            named = named || track.contains(QByteArray::fromHex("FF03") + char(name.size()) + name.toLatin1());
        if (named)
            continue;
        kept += track;
        ++tracks;
    }
    kept[10] = char(tracks >> 8);
    kept[11] = char(tracks);
    return kept;
}

class SynthMute : public SynthPlay {
protected:
    // fluidsynth's render of the program's export of the root without the
    // tracks named.
    WavSound ExportedWithout(TAbstrMusicObject* root, const QStringList& names, double from, double length)
    {
        const QString all = Dir.filePath(QStringLiteral("all.mid"));
        QFile::remove(all);
        Factory->Save(all, root);
        const QByteArray bytes = ReadFile(all);
        const QByteArray left = withoutTracks(bytes, names);
        EXPECT_EQ(qFromBigEndian<quint16>(left.constData() + 10) + names.size(),
                  qFromBigEndian<quint16>(bytes.constData() + 10))
            << "each track left out is in the export";
        const QString mid = Dir.filePath(QStringLiteral("alone.mid"));
        QFile file(mid);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(left) == left.size());
        file.close();
        return Rendered(mid, from, length);
    }

    // A switch clicked on a row while nothing plays, then a Play: heard as
    // the export without the tracks that are not to sound. The switch is
    // clicked again after.
    void ExpectSwitchPlays(TAbstrMusicForm* view, const char* row, const char* hint, const QStringList& silent)
    {
        const std::string what = std::string(hint) + " on " + row;
        ClickSwitch(row, hint, view);
        ExpectAlike(PlayFor(2.5), ExportedWithout(view->GetRootObject(), silent, 0.1, 2.3), what.c_str());
        ClickSwitch(row, hint, view);
    }
    // The track's program, pan and volume, chosen in its Instrument window
    // with the keys.
    void SetInstrument(TAbstrMusicForm* view, const char* track, int program, int pan, int volume)
    {
        PopupCommand(view, track, "Instrument...");
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QLatin1String("Midi: ")))
                window = w;
        ASSERT_NE(window, nullptr) << track;
        QComboBox* patch = nullptr;
        for (QComboBox* box : window->findChildren<QComboBox*>())
            if (box->toolTip() == QLatin1String("MIDI Patch"))
                patch = box;
        ASSERT_NE(patch, nullptr);
        patch->setFocus();
        QTest::keyClick(patch, Qt::Key_Home);
        for (int i = 0; i < program; ++i)
            QTest::keyClick(patch, Qt::Key_Down);
        ASSERT_EQ(patch->currentIndex(), program) << track;
        for (const auto& [name, value] : {std::pair<const char*, int>{"Pan", pan}, {"Volume", volume}}) {
            QSlider* bar = BarUnder(window, name);
            ASSERT_NE(bar, nullptr) << name;
            bar->setFocus();
            for (int i = 0; i < 256 && bar->value() != value; ++i)
                QTest::keyClick(bar, bar->value() < value ? Qt::Key_Right : Qt::Key_Left);
            ASSERT_EQ(bar->value(), value) << track << " " << name;
        }
        QTest::mouseClick(buttonOf(window, "Ok"), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The vertical bar under a label of the Instrument window.
    static QSlider* BarUnder(QWidget* window, const char* text)
    {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text() == QLatin1String(text))
                for (QSlider* bar : window->findChildren<QSlider*>()) {
                    const int middle = bar->mapTo(window, bar->rect().center()).x();
                    if (bar->orientation() == Qt::Vertical &&
                        std::abs(middle - label->mapTo(window, label->rect().center()).x()) < bar->width())
                        return bar;
                }
        return nullptr;
    }
    // The same switch clicked while the composition plays: heard so from a
    // moment after the click.
    void ExpectSwitchDuringPlay(TAbstrMusicForm* view, const char* row, const char* hint,
                                const QStringList& silent)
    {
        const std::string what = std::string(hint) + " on " + row + " clicked during playback";
        Type(Qt::Key_F9);
        Listen(0.8);
        ClickSwitch(row, hint, view);
        const double clicked = WrittenSeconds();
        Listen(2.6);
        Type(Qt::Key_F12);
        ExpectAlike(Heard(clicked + 0.3, 2.2), ExportedWithout(view->GetRootObject(), silent, 1.1, 2.2),
                    what.c_str());
        ClickSwitch(row, hint, view);
    }
};

// A piano's two hands on one channel: "Upper" high, "Lower" low. Solo on
// one plays it alone, Mute on one plays the other alone; so both switches
// do when clicked during playback, and nothing of either stays once both
// are off again.
TEST_F(SynthMute, TwoTracksOfOneChannelAreSoloedAndMutedOneByOne)
{
    TAbstrMusicForm* view = OpenMidiFile({{0, 40, 0, 100, {72, 73, 74, 75, 76, 77, 78, 79}, "Upper"},
                                          {0, 73, 127, 70, {48, 49, 50, 51, 52, 53, 54, 55}, "Lower"}},
                                         "hands.mid");
    ASSERT_NE(view, nullptr);
    ExpectSwitchPlays(view, "Upper", "Solo", {"Lower"});
    ExpectSwitchPlays(view, "Lower", "Solo", {"Upper"});
    ExpectSwitchPlays(view, "Upper", "Mute", {"Upper"});
    ExpectSwitchPlays(view, "Lower", "Mute", {"Lower"});
    ExpectSwitchDuringPlay(view, "Upper", "Solo", {"Lower"});
    ExpectSwitchDuringPlay(view, "Upper", "Mute", {"Upper"});
    ExpectAlike(PlayFor(2.5), Exported(view->GetRootObject(), 0.1, 2.3), "both hands once the switches are off");
}

// The two hands with instruments of their own, as set in the Instrument
// window: the upper a violin, hard left, at 100; the lower a flute, hard
// right, at 70. The channel plays what the mix gives it, the lower's (the
// last of its tracks): Solo on the upper, or Mute on the lower, plays the
// upper's notes as the mix has them, the flute on the right at 70, and not
// 6 dB louder at the upper's own volume.
TEST_F(SynthMute, ATrackAloneOnASharedChannelKeepsTheLevelItHasInTheMix)
{
    TAbstrMusicForm* view = OpenMidiFile({{0, 40, 0, 100, {72, 73, 74, 75, 76, 77, 78, 79}, "Upper"},
                                          {0, 73, 127, 70, {48, 49, 50, 51, 52, 53, 54, 55}, "Lower"}},
                                         "apart.mid");
    ASSERT_NE(view, nullptr);
    SetInstrument(view, "Upper", 40, 0, 100);
    SetInstrument(view, "Lower", 73, 127, 70);
    const QString alone = Dir.filePath(QStringLiteral("upper-in-the-mix.mid"));
    const QByteArray upperAlone = partsFile({{0, 73, 127, 70, {72, 73, 74, 75, 76, 77, 78, 79}, "Upper"}});
    QFile file(alone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(upperAlone) == upperAlone.size());
    file.close();
    const WavSound upperInTheMix = Rendered(alone, 0.1, 2.3);
    ClickSwitch("Upper", "Solo", view);
    ExpectAlike(PlayFor(2.5), upperInTheMix, "Solo on Upper");
    ClickSwitch("Upper", "Solo", view);
    ClickSwitch("Lower", "Mute", view);
    ExpectAlike(PlayFor(2.5), upperInTheMix, "Mute on Lower");
    ClickSwitch("Lower", "Mute", view);
    ExpectSwitchDuringPlay(view, "Lower", "Solo", {"Upper"});
}

// A drum part split into Kick, Snare and Cymbals on channel 10: Solo on each
// plays that drum alone, at a Play and clicked during playback.
TEST_F(SynthMute, EachTrackOfADrumPartSplitOverOneChannelIsSoloedAlone)
{
    TAbstrMusicForm* view = OpenMidiFile({{9, 0, 64, 100, {36, 0, 36, 0}, "Kick"},
                                          {9, 0, 64, 100, {0, 38, 0, 38}, "Snare"},
                                          {9, 0, 64, 100, {49, 46, 51, 46}, "Cymbals"}},
                                         "drums.mid");
    ASSERT_NE(view, nullptr);
    const QStringList drums{"Kick", "Snare", "Cymbals"};
    for (const QString& drum : drums) {
        QStringList others = drums;
        others.removeAll(drum);
        ExpectSwitchPlays(view, drum.toLatin1().constData(), "Solo", others);
    }
    ExpectSwitchDuringPlay(view, "Kick", "Solo", {"Snare", "Cymbals"});
}

// Tracks of their own channels keep the channel volumes they always had:
// Solo on the violin plays it alone, Mute on it plays the flute alone.
TEST_F(SynthMute, TracksOfTheirOwnChannelsAreSoloedAndMutedByTheirVolumes)
{
    TAbstrMusicForm* view = OpenMidiFile(
        {{0, 40, 0, 100, {69, 76}, "Violin"}, {1, 73, 127, 70, {84, 81}, "Flute"}}, "duo.mid");
    ASSERT_NE(view, nullptr);
    ExpectSwitchPlays(view, "Violin", "Solo", {"Flute"});
    ExpectSwitchPlays(view, "Violin", "Mute", {"Violin"});
}

}  // namespace
