// The program as a user drives it, in-process with the real libraries of the
// build's program folder: the new composition's eight tracks composed by the
// Compose command, one track composed alone, a compose taken back through the
// undo buffer, and a compose played while it is written. The factory is made
// first with a MIDI toolkit over an in-memory output port and a clock stepped
// by hand, so the program's device module plays into that port.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "abstrundobuffer.h"
#include "bytestream.h"
#include "kvfactry.h"
#include "kvmaxmidi.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "loadmodules.h"
#include "mainform.h"
#include "meiterator.h"
#include "miditestsupport.h"

namespace {

struct Note {
    int Time, Duration, Pitch;
    bool operator==(const Note& o) const
    {
        return std::tie(Time, Duration, Pitch) == std::tie(o.Time, o.Duration, o.Pitch);
    }
};

std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.Time << ", " << n.Duration << ", " << n.Pitch << "}";
}

// The notes of a track, read through its parameter object's interface.
std::vector<Note> notesOf(TAbstrParameters* track)
{
    std::vector<Note> notes;
    std::unique_ptr<TMEIterator> it(track->GetTMEventEnumerator());
    for (TMEvent* e = it->First(); e; e = it->Next()) {
        QVariant pitch;
        track->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
        notes.push_back({e->Time, e->Duration, pitch.toInt()});
    }
    return notes;
}

// Counts the window messages that reach the main window, and tells a
// watcher of each before the window handles it.
class MessageWatch : public QObject {
public:
    std::map<int, int> Counts;
    std::function<void(int message, intptr_t wParam)> OnMessage;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            ++Counts[m->Message()];
            if (OnMessage)
                OnMessage(m->Message(), m->WParam);
        }
        return false;
    }
};

class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        Paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The toolkit of the whole run: the factory keeps the first one it is given.
MemoryMidi& memoryMidi()
{
    static MemoryMidi made = makeMemoryMidi({QStringLiteral("Memory Out")});
    return made;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot)
            if (TModuleLoader::FindProgramFile(QStringLiteral(KV_BIN_DIR),
                                               TModuleLoader::FileOf(TModuleLoader::TSlot(slot))).isEmpty())
                GTEST_SKIP() << "not built yet: " << TModuleLoader::FileOf(TModuleLoader::TSlot(slot)).toStdString();
        Sink.Answer = 2;  // "&Close" should anything ask
        PreviousSink = kvSetMessageSink(&Sink);
        KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
        Factory = KV_GetFactory(memoryMidi().Midi.get(), KV_GetMaxMidiSMF(nullptr));
        ASSERT_NE(Factory, nullptr);
        ASSERT_EQ(Factory->GetMaxMidi(), memoryMidi().Midi.get());
        memoryMidi().Ports->ClearSent();

        Loader = std::make_unique<TModuleLoader>(QStringLiteral(KV_BIN_DIR));
        TAbstrDBConnect* db = Loader->LoadDBConnect();
        ASSERT_NE(db, nullptr);
        db->SetSetting(QStringLiteral("MIDI_OUT"), QStringLiteral("0"));  // the memory port
        Form = std::make_unique<TKorvaneMainForm>(Loader.get(), QString());
        Form->FormCreate();
        ASSERT_FALSE(Form->Terminating()) << Sink.Messages.join(" | ").toStdString();
        Form->installEventFilter(&Watch);
        Form->resize(1200, 800);
        Form->show();
        QCoreApplication::processEvents();
        const QList<QMdiSubWindow*> children = Form->ClientArea()->subWindowList();
        ASSERT_EQ(children.size(), 1);
        View = qobject_cast<TAbstrMusicForm*>(children[0]->widget());
        ASSERT_NE(View, nullptr);
        Root = View->GetRootObject();
        ASSERT_NE(Root, nullptr);
        TParametersVector all;
        Root->CollectParameters(all, 0);
        for (TAbstrParameters* parms : all)
            if (parms->GetParmTypeFlags() & obfNoteTrack)
                Tracks.push_back(parms);
        ASSERT_EQ(Tracks.size(), 8u);
        for (TAbstrParameters* track : Tracks)
            ASSERT_TRUE(notesOf(track).empty());
    }

    void TearDown() override
    {
        Watch.OnMessage = nullptr;
        if (Form) {
            EXPECT_TRUE(Form->close());
            Form.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Loader) {
            Loader->UnloadModules();
            Loader->UnloadDBConnect();
            Loader->UnloadHelplink();
        }
        kvSetMessageSink(PreviousSink);
    }

    QAction* Action(const char* name) { return Form->findChild<QAction*>(QLatin1String(name)); }
    int Count(int message) { return Watch.Counts[message]; }

    // Runs the event loop until `done`, with a deadline only against hangs.
    bool WaitFor(const std::function<bool()>& done, const std::function<void()>& each = nullptr)
    {
        QDeadlineTimer deadline(120000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (each)
                each();
        }
        return done();
    }
    bool WaitForDone(int before)
    {
        return WaitFor([&] { return Count(WM_COMPOSEDONE) > before; });
    }

    // Compose from the Composition menu, to its done message.
    void ComposeFromMenu()
    {
        const int before = Count(WM_COMPOSEDONE);
        Action("Compose")->trigger();
        ASSERT_TRUE(WaitForDone(before));
        QCoreApplication::processEvents();
        EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    }

    // The range to compose: ten measures fit the time line; over a longer
    // range it follows the engine's progress, and its rows would no longer
    // line up with a picture taken before.
    void SelectTheFirstTenMeasures()
    {
        View->SetStartTime(0);
        View->SetEndTime(9600);
    }

    std::vector<std::vector<Note>> AllNotes()
    {
        std::vector<std::vector<Note>> all;
        for (TAbstrParameters* track : Tracks)
            all.push_back(notesOf(track));
        return all;
    }

    // The band of a track's row in the time line, which lines up with the
    // tree's rows.
    QRect RowRect(int track)
    {
        QTreeWidget* tree = View->findChild<QTreeWidget*>();
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QStringLiteral("Track %1").arg(track + 1), Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return {};
        const QRect r = tree->visualItemRect(found.first());
        return QRect(0, r.top(), TimeLine()->width(), r.height() + 1);
    }

    // The time line: the view's one horizontal scroll bar outside the tree
    // sits right below it, in the same panel.
    QWidget* TimeLine()
    {
        for (QScrollBar* bar : View->findChildren<QScrollBar*>()) {
            QWidget* panel = bar->parentWidget();
            if (bar->orientation() != Qt::Horizontal || qobject_cast<QAbstractScrollArea*>(panel->parentWidget()))
                continue;
            for (QWidget* sibling : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (sibling != bar)
                    return sibling;
        }
        return nullptr;
    }

    // What the time line shows now, and what it shows when painted anew:
    // what the run drew range by range must be the same picture.
    std::pair<QImage, QImage> DrawnAndRepainted()
    {
        QWidget* timeLine = TimeLine();
        const QImage drawn = timeLine->grab().toImage();
        View->findChild<QTreeWidget*>()->viewport()->repaint();  // marks the time line for painting anew
        return {drawn, timeLine->grab().toImage()};
    }

    KVRecordingSink Sink;
    KVMessageSink* PreviousSink = nullptr;
    MessageWatch Watch;
    TAbstrFactory* Factory = nullptr;
    std::unique_ptr<TModuleLoader> Loader;
    std::unique_ptr<TKorvaneMainForm> Form;
    TAbstrMusicForm* View = nullptr;
    TAbstrMusicObject* Root = nullptr;
    std::vector<TAbstrParameters*> Tracks;
};

TEST_F(Program, ComposeFillsEveryTrackAndTheTimeLineDrawsTheNotesInTheirRows)
{
    SelectTheFirstTenMeasures();
    QWidget* timeLine = TimeLine();
    ASSERT_NE(timeLine, nullptr);
    const QImage before = timeLine->grab().toImage();
    PaintCounter paints;
    timeLine->installEventFilter(&paints);

    ComposeFromMenu();
    EXPECT_GT(paints.Paints, 0);
    EXPECT_FALSE(Form->findChild<QToolButton*>(QStringLiteral("btnCompose"))->isChecked());

    // A note is a line across its span at the height of its pitch in its
    // track's row; far above it the row stays as it was. Columns under the
    // row title and near measure lines are left out, so that only notes can
    // make the difference.
    const QImage after = timeLine->grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    TTimelineInfo line;
    View->GetTimelineInfo(line);
    ASSERT_GT(line.TicksPerPixel, 0);
    ASSERT_EQ(line.LeftTime, 0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const std::vector<Note> notes = notesOf(Tracks[size_t(i)]);
        ASSERT_FALSE(notes.empty());
        const QRect row = RowRect(i);
        ASSERT_TRUE(row.isValid());
        auto heightOf = [&](int pitch) { return int(row.bottom() - double(row.height() - 5) * pitch / 128.0); };
        int checked = 0, drawn = 0, elsewhere = 0;
        for (const Note& n : notes) {
            EXPECT_GE(n.Time, View->GetStartTime()) << n;
            EXPECT_LT(n.Time, View->GetEndTime()) << n;
            ASSERT_LT(n.Pitch, 80) << n;
            const int t = n.Time + n.Duration / 4;
            const int x = (t - line.LeftTime) / line.TicksPerPixel;
            const int fromMeasureLine = std::min(t % 960, 960 - t % 960);
            if (x < 100 || x >= after.width() - 1 || fromMeasureLine < 2 * line.TicksPerPixel)
                continue;
            ++checked;
            drawn += after.pixel(x, heightOf(n.Pitch)) != before.pixel(x, heightOf(n.Pitch));
            elsewhere += after.pixel(x, heightOf(n.Pitch + 40)) != before.pixel(x, heightOf(n.Pitch + 40));
        }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(drawn, checked);
        EXPECT_EQ(elsewhere, 0);
    }
    const auto [drawnDuringTheRun, repainted] = DrawnAndRepainted();
    EXPECT_TRUE(drawnDuringTheRun == repainted);
}

// Only the selected track gets notes, and only its row of the time line
// changes.
TEST_F(Program, ComposeSelectedComposesOnlyTheSelectedTrack)
{
    View->SelectObject(Tracks[2]->GetOwner());
    ASSERT_EQ(View->GetSelectedObject(), Tracks[2]->GetOwner());
    SelectTheFirstTenMeasures();
    QCoreApplication::processEvents();
    QWidget* timeLine = TimeLine();
    ASSERT_NE(timeLine, nullptr);
    const QImage before = timeLine->grab().toImage();

    const int done = Count(WM_COMPOSEDONE);
    View->ComposeSelected(false);
    ASSERT_TRUE(WaitForDone(done));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    const QImage after = timeLine->grab().toImage();
    TTimelineInfo line;
    View->GetTimelineInfo(line);
    ASSERT_EQ(line.LeftTime, 0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(notesOf(Tracks[size_t(i)]).empty(), i != 2);
        const QRect row = RowRect(i).adjusted(0, 1, 0, -1);
        EXPECT_EQ(after.copy(row) != before.copy(row), i == 2);
    }
}

// Undo takes back the newest compose first: a compose that merged new notes
// into the first track's old ones, then the first compose.
TEST_F(Program, UndoPutsBackTheNotesOfBeforeEachCompose)
{
    TAbstrUndoBuffer* undo = Factory->GetUndoBuffer();
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->CanUndo(Root));

    View->SetStartTime(0);
    View->SetEndTime(1920);
    ComposeFromMenu();
    const std::vector<std::vector<Note>> first = AllNotes();
    for (const auto& notes : first) {
        ASSERT_FALSE(notes.empty());
        EXPECT_LT(notes.back().Time, 1920);
    }
    View->SelectObject(Tracks[0]->GetOwner());
    Action("ComposeSelectedMerge")->trigger();
    EXPECT_EQ(Tracks[0]->GetCompositionMode(), TAbstrParameters::cmMerge);
    View->SetEndTime(7680);
    ComposeFromMenu();
    const std::vector<std::vector<Note>> second = AllNotes();
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_GT(second[i].size(), first[i].size()) << "Track " << i + 1;
    auto before1920 = [](const std::vector<Note>& notes) {
        return std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.Time < 1920; });
    };
    EXPECT_EQ(before1920(second[0]), 2 * before1920(first[0]));  // merged beside the old notes
    EXPECT_EQ(before1920(second[1]), before1920(first[1]));      // replaced

    ASSERT_TRUE(undo->CanUndo(Root));
    EXPECT_EQ(undo->Undo(Root), 1);
    EXPECT_EQ(AllNotes(), first);
    EXPECT_EQ(undo->Undo(Root), 1);
    for (const auto& notes : AllNotes())
        EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(undo->CanUndo(Root));
    EXPECT_EQ(undo->Undo(Root), 0);
}

// "Play Sequence during Compose": the device module plays the range while
// the engine writes it. The clock is stepped once for every step the engine
// reports after playback began, so that it never plays a window the engine
// has not written yet; once the engine is done it runs to the end.
TEST_F(Program, ARealTimeComposePlaysTheNotesAsTheyAreWritten)
{
    TAbstrIOController* controller = Factory->GetAudioController();
    ASSERT_NE(controller, nullptr);
    QAction* realTime = Action("RealTime");
    ASSERT_TRUE(realTime->isEnabled());
    realTime->trigger();
    ASSERT_TRUE(realTime->isChecked());
    const int end = View->GetEndTime();
    ASSERT_EQ(View->GetStartTime(), 0);
    ASSERT_GT(end, 960 * 4);

    int ticksOwed = 0;
    int latestWhenPlayBegan = -1;
    Watch.OnMessage = [&](int message, intptr_t) {
        if (message != WM_COMPOSESTEP || !controller->IsPlaying(Root))
            return;
        if (latestWhenPlayBegan < 0)
            for (TAbstrParameters* track : Tracks)
                for (const Note& n : notesOf(track))
                    latestWhenPlayBegan = std::max(latestWhenPlayBegan, n.Time);
        ++ticksOwed;
    };
    const int doneBefore = Count(WM_COMPOSEDONE);
    const int stoppedBefore = Count(WM_PLAYSTOPPED);
    Action("Compose")->trigger();
    ASSERT_TRUE(Form->findChild<QToolButton*>(QStringLiteral("PlayBtn"))->isChecked());
    const bool ended = WaitFor(
        [&] { return Count(WM_COMPOSEDONE) > doneBefore && Count(WM_PLAYSTOPPED) > stoppedBefore; },
        [&] {
            const bool composing = Count(WM_COMPOSEDONE) == doneBefore;
            if (controller->IsPlaying(Root) && (ticksOwed > 0 || !composing)) {
                ticksOwed = std::max(0, ticksOwed - 1);
                memoryMidi().Midi->StepRunningSyncs(kvPlayTickTicks);
            }
        });
    ASSERT_TRUE(ended);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    // The view drew every step over the rows it had; the titles and notes
    // look as when painted at once.
    const auto [drawnDuringTheRun, repainted] = DrawnAndRepainted();
    EXPECT_TRUE(drawnDuringTheRun == repainted);
    // Playback began with the first measures written, not the whole range.
    EXPECT_GE(latestWhenPlayBegan, 0);
    EXPECT_LT(latestWhenPlayBegan, end / 2);

    // Every note the tracks hold sounded at its own tick on its track's
    // channel, and nothing else sounded.
    using Sounded = std::tuple<int64_t, int, int>;  // tick, channel, pitch
    std::vector<Sounded> expected, heard;
    std::set<int> channels;
    for (TAbstrParameters* track : Tracks) {
        TAbstrInstrument* instrument = track->GetInstrument();
        ASSERT_NE(instrument, nullptr);
        const int channel = instrument->GetAttributeValue(QStringLiteral("Channel"), -1) & 0x0F;
        channels.insert(channel);
        const std::vector<Note> notes = notesOf(track);
        EXPECT_FALSE(notes.empty());
        for (const Note& n : notes)
            expected.emplace_back(n.Time, channel, n.Pitch);
    }
    EXPECT_EQ(channels.size(), Tracks.size()) << "each track on a channel of its own";
    for (const auto& sent : memoryMidi().Ports->SentTo(0))
        if ((sent.Event.Status & 0xF0) == 0x90 && sent.Event.Data2 > 0)
            heard.emplace_back(sent.Tick, sent.Event.Status & 0x0F, sent.Event.Data1);
    std::sort(expected.begin(), expected.end());
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

}  // namespace

// Saved and opened again as a handed-over path (the way the command line and
// a second start open files), the composition comes back with its notes and
// its view with the state it was left in.
TEST_F(Program, ASavedProjectOpensAgainWithItsNotesAndItsViewState)
{
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    const std::vector<std::vector<Note>> composed = AllNotes();

    // Zoom 7 ticks a pixel, quantise image 3, grid 60; no expanded rows stored.
    KVByteWriter block;
    block.WriteI32(402);
    block.WriteDouble(7.0);
    block.WriteI32(3);
    block.WriteI32(60);
    block.WriteI32(0);
    block.WriteI32(0);
    for (int i = 0; i < 16; ++i)
        block.WriteU8(0);
    View->LoadState(block.Data().constData(), block.Size());
    auto stateOf = [](TAbstrMusicForm* view) {
        char* raw = nullptr;
        const int size = view->SaveState(raw);
        const QByteArray bytes(raw, size);
        delete[] raw;
        return bytes;
    };
    const QByteArray state = stateOf(View);
    ASSERT_EQ(state.mid(4, 16), block.Data().mid(4, 16)) << "the view took the zoom and the grid";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song one.kvp"));
    Factory->Save(path, Root);
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();

    Form->OpenHandedOverFile(QLatin1Char('"') + path + QLatin1Char('"'));
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = nullptr;
    for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
        if (auto* view = qobject_cast<TAbstrMusicForm*>(child->widget()); view && view->GetRootObject() != Root)
            opened = view;
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(opened->GetFileName(), path);
    EXPECT_EQ(stateOf(opened), state);

    TParametersVector all;
    opened->GetRootObject()->CollectParameters(all, 0);
    std::vector<std::vector<Note>> reopened;
    for (TAbstrParameters* parms : all)
        if (parms->GetParmTypeFlags() & obfNoteTrack)
            reopened.push_back(notesOf(parms));
    EXPECT_EQ(reopened, composed);
}

// A standard MIDI file opens the same way: a tempo track and a note track
// for each track written, holding the composed notes.
TEST_F(Program, AMidiFileOpensWithItsTracks)
{
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    size_t composedNotes = 0;
    for (TAbstrParameters* track : Tracks)
        composedNotes += notesOf(track).size();
    ASSERT_GT(composedNotes, 0u);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mid"));
    Factory->Save(path, Root);
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();

    Form->OpenHandedOverFile(path);
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = nullptr;
    for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
        if (auto* view = qobject_cast<TAbstrMusicForm*>(child->widget()); view && view->GetRootObject() != Root)
            opened = view;
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();

    TParametersVector all;
    opened->GetRootObject()->CollectParameters(all, 0);
    size_t tracks = 0, notes = 0;
    for (TAbstrParameters* parms : all)
        if (parms->GetParmTypeFlags() & obfNoteTrack) {
            ++tracks;
            notes += notesOf(parms).size();
        }
    EXPECT_EQ(tracks, Tracks.size());
    EXPECT_EQ(notes, composedNotes);
}
