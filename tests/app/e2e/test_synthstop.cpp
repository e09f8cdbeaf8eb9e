// What the user stops is silent: the program's own synthesizer, writing
// what it plays into a file, is listened to a second after each Stop (F12)
// of a Play, of a loop, of play while composing with the metronome on and
// of a Record run, at many moments, in music where some note ends at
// almost every moment.
#include "synthfixture.h"

namespace {

// Eight parts of short notes, each on its own channel and grid so that some
// note ends at almost every moment: channel v plays a note every 60 + 7v
// ticks (480 a beat, 120 beats a minute), each ending 5 ticks before the
// next starts, from key 48 + 5v upward, for 40 measures.
QByteArray denseFile()
{
    const int programs[8] = {0, 40, 73, 48, 19, 56, 24, 32};
    constexpr int kLength = 40 * 4 * 480;
    QByteArray file = QByteArray::fromHex("4D546864 00000006 0001 0009 01E0") +
                      chunk(QByteArray::fromHex("00FF510307A120 00FF2F00"));
    for (int v = 0; v < 8; ++v) {
        const int step = 60 + 7 * v;
        QByteArray body = QByteArray(1, 0) + char(0xC0 | v) + char(programs[v]);
        int key = 0;
        for (int time = 0; time + step <= kLength; time += step, ++key) {
            const char pitch = char(48 + 5 * v + key % 24);
            body += vlq(time == 0 ? 0 : 5) + char(0x90 | v) + pitch + char(100) + vlq(uint32_t(step - 5)) +
                    char(0x80 | v) + pitch + char(0);
        }
        file += chunk(body + QByteArray::fromHex("00FF2F00"));
    }
    return file;
}

class SynthStop : public SynthPlay {
protected:
    // The metronome clicks at every Play and Record, as the devices form's
    // "On Play" and "On Record" have it.
    void StoreSettings(TAbstrDBConnect& db) override
    {
        SynthPlay::StoreSettings(db);
        db.SetSetting(QStringLiteral("METRO_PLAY"), QStringLiteral("1"));
        db.SetSetting(QStringLiteral("METRO_RECORD"), QStringLiteral("1"));
    }
    // Starts the run with `start`, lets it play `seconds` and stops it with
    // F12: the file's second of the Stop.
    double RunAndStop(const std::function<void()>& start, double seconds)
    {
        start();
        Listen(seconds);
        const double stopped = WrittenSeconds();
        Type(Qt::Key_F12);
        return stopped;
    }
};

// Stopped at moments spread over the first three seconds, where the notes
// of eight channels end within milliseconds of each other: every Stop of a
// Play, of a Record run and of a loop's second pass is silent a second
// later.
TEST_F(SynthStop, DenseShortNotesAreSilentASecondAfterEveryStop)
{
    TAbstrMusicForm* view = OpenMidiBytes(denseFile(), "dense.mid");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(TracksOf(view->GetRootObject()).size(), 8u);
    const auto play = [this] { Type(Qt::Key_F9); };
    for (int i = 0; i < 8; ++i) {
        const double seconds = 1.0 + 0.273 * i;
        ExpectSilentAfterStop(RunAndStop(play, seconds), "a Play stopped after " + std::to_string(seconds) + " s");
    }

    // Record plays the composition while it records.
    QToolButton* record = ToolButton("RecordBtn");
    ASSERT_NE(record, nullptr);
    const auto recordRun = [&] { QTest::mouseClick(record, Qt::LeftButton); };
    for (double seconds : {1.4, 2.15})
        ExpectSilentAfterStop(RunAndStop(recordRun, seconds),
                              "a Record run stopped after " + std::to_string(seconds) + " s");
    // A loop of its first measure (2 s), stopped in its second pass.
    ClickRuler(view, 0, Qt::LeftButton);
    ClickRuler(view, 1920, Qt::RightButton);
    QToolButton* loop = ToolButton("LoopBtn");
    ASSERT_NE(loop, nullptr);
    QTest::mouseClick(loop, Qt::LeftButton);
    for (double seconds : {2.6, 3.35})
        ExpectSilentAfterStop(RunAndStop(play, seconds), "a loop stopped after " + std::to_string(seconds) + " s");
    QTest::mouseClick(loop, Qt::LeftButton);

    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// The Note Tracks sample played while it is composed, the metronome on,
// stopped at several moments (one where a flute's or a cello's note used
// to sound on): silent a second after each Stop.
TEST_F(SynthStop, PlayWhileComposingIsSilentASecondAfterEveryStop)
{
    TAbstrMusicForm* view = OpenSampleStarting("Note Tracks");
    ASSERT_NE(view, nullptr);
    view->SetStartTime(0);
    view->SetEndTime(7680 * 4);
    QAction* realTime = Action("RealTime");
    ASSERT_NE(realTime, nullptr);
    ASSERT_TRUE(realTime->isEnabled());
    realTime->trigger();
    ASSERT_TRUE(realTime->isChecked());
    for (double seconds : {2.5, 5.1, 7.44}) {
        const int before = Count(WM_COMPOSEDONE);
        const double stopped = RunAndStop([this] { Type(Qt::Key_F2); }, seconds);
        ASSERT_TRUE(WaitFor([&] { return Count(WM_COMPOSEDONE) > before; }));
        ExpectSilentAfterStop(stopped, "play while composing stopped after " + std::to_string(seconds) + " s");
    }
    realTime->trigger();  // stored as a setting
}

}  // namespace
