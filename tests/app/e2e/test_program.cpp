// The program as a user drives it, in-process with the real libraries of the
// build's program folder: the new composition's eight tracks composed by the
// Compose command, one track composed alone, a compose taken back through the
// undo buffer, and a compose played while it is written. The factory is made
// first with a MIDI toolkit over an in-memory output port and a clock stepped
// by hand, so the program's device module plays into that port. Then work
// that must not be lost: the close question with a save that does not
// happen, Save As onto an existing project, edits in the view that make
// closing ask, and a reopened composition's row title. An event deleted on
// the time line and taken back by Ctrl+Z, one step at a time. Last, a
// track's settings window set with its controls, and the popup's looping
// and seed.
#include "programfixture.h"

namespace {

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
    // A copy of the file: the saved project itself is open, and opening it
    // again only brings its window forward.
    const QString copy = dir.filePath(QStringLiteral("song two.kvp"));
    ASSERT_TRUE(QFile::copy(path, copy));

    Form->OpenHandedOverFile(QLatin1Char('"') + copy + QLatin1Char('"'));
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = OpenedView();
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(opened->GetFileName(), copy);
    EXPECT_EQ(stateOf(opened), state);

    std::vector<std::vector<Note>> reopened;
    for (TAbstrParameters* track : TracksOf(opened->GetRootObject()))
        reopened.push_back(notesOf(track));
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
    TAbstrMusicForm* opened = OpenedView();
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();

    const std::vector<TAbstrParameters*> tracks = TracksOf(opened->GetRootObject());
    size_t notes = 0;
    for (TAbstrParameters* track : tracks)
        notes += notesOf(track).size();
    EXPECT_EQ(tracks.size(), Tracks.size());
    EXPECT_EQ(notes, composedNotes);
}

namespace {

// "Save" at the close question whose Save As is cancelled or fails: nothing
// closes, the composition is kept as it was and stays marked, whether the
// close came from the close box, "E&xit" or "Close Project".
TEST_F(LostWork, ASaveThatDoesNotHappenAtTheCloseQuestionKeepsTheWindowTheCompositionAndItsMark)
{
    View->SetStartTime(0);
    View->SetEndTime(1920);
    ComposeFromMenu();
    const std::vector<std::vector<Note>> composed = AllNotes();
    ASSERT_FALSE(composed[0].empty());
    ASSERT_TRUE(Changed());
    const QString question = CloseQuestion();
    const QString unwritable = Dir.filePath(QStringLiteral("no such folder/song"));

    struct Case {
        const char* name;
        const char* command;  // a main menu item, or the close box
        bool saveFails;
    };
    const Case cases[] = {
        {"close box, Save As cancelled", nullptr, false},
        {"close box, save failed", nullptr, true},
        {"Exit, Save As cancelled", "ExitItem", false},
        {"Exit, save failed", "ExitItem", true},
        {"Close Project, Save As cancelled", "CloseProject", false},
        {"Close Project, save failed", "CloseProject", true},
    };
    for (const Case& c : cases) {
        Sink.Questions.clear();
        Sink.Messages.clear();
        Sink.Answer = 1;  // "Save"
        Sink.OnModal = c.saveFails ? TypeName(unwritable) : nullptr;
        if (c.command)
            Action(c.command)->trigger();
        else
            EXPECT_FALSE(Form->close()) << c.name;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Sink.Questions, QStringList{question}) << c.name;
        EXPECT_EQ(Headlines(), c.saveFails ? QStringList{QStringLiteral("Unable to save....")} : QStringList())
            << c.name;
        EXPECT_TRUE(Form->isVisible()) << c.name;
        ASSERT_EQ(Views(), std::vector<TAbstrMusicForm*>{View}) << c.name;
        ASSERT_EQ(View->GetRootObject(), Root) << c.name;
        EXPECT_EQ(AllNotes(), composed) << c.name;
        EXPECT_TRUE(Changed()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(unwritable + QStringLiteral(".kvp")));

    // A save that goes through lets the project close.
    Sink.Questions.clear();
    const QString path = Dir.filePath(QStringLiteral("song"));
    Sink.OnModal = TypeName(path);
    Action("CloseProject")->trigger();
    EXPECT_TRUE(WaitFor([&] { return Views().empty(); }));
    EXPECT_EQ(Sink.Questions, QStringList{question});
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".kvp")));
}

// A close cancelled at the second composition's question leaves the first
// one marked, though it was answered "&Close": it is still open.
TEST_F(LostWork, ACloseCancelledAtALaterQuestionLeavesEveryCompositionMarked)
{
    ClickRow("Track 2");
    QTest::keyClick(Tree(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(Changed());
    QTest::mouseClick(ToolButton("NewCompBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const std::vector<TAbstrMusicForm*> views = Views();
    ASSERT_EQ(views.size(), 2u);
    TAbstrMusicObject* second = views[1]->GetRootObject();
    ASSERT_NE(second, Root);
    ASSERT_FALSE(Changed(second)) << "a new composition has nothing to save";
    views[1]->GetRootObject()->SetAttributeValue(QStringLiteral("Measures"), 20);  // any change marks it
    ASSERT_TRUE(Changed(second));

    Sink.Answers = {2, 0};  // "&Close" for the first, "Cancel Close" for the second
    Action("ExitItem")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Sink.Questions, (QStringList{CloseQuestion(), CloseQuestion(second)}));
    EXPECT_EQ(Views().size(), 2u);
    EXPECT_TRUE(Changed());
    EXPECT_TRUE(Changed(second));
}

// A name typed without extension is saved with the project's: when a
// project of that name exists, the program asks before replacing it, and
// "No" goes back to the dialog.
TEST_F(LostWork, SaveAsAsksBeforeReplacingTheProjectATypedNameGives)
{
    const QString typed = Dir.filePath(QStringLiteral("song"));
    const QString path = typed + QStringLiteral(".kvp");
    Sink.OnModal = TypeName(typed);
    QTest::mouseClick(ToolButton("SaveButton"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_TRUE(Sink.Questions.isEmpty());
    EXPECT_FALSE(Changed());
    const QByteArray first = ReadFile(path);

    ClickRow("Track 1");
    QTest::keyClick(Tree(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(Changed());
    const QString question = QStringLiteral("song.kvp already exists.\nDo you want to replace it?");
    struct Case {
        const char* name;
        int answer;  // "Yes", "No"
        int dialogs;
        bool replaced;
    };
    const Case cases[] = {
        {"No: back to the dialog, then cancelled", 1, 2, false},
        {"Yes replaces it", 0, 1, true},
    };
    for (const Case& c : cases) {
        int dialogs = 0;
        Sink.OnModal = [&](QDialog* dialog) {
            return ++dialogs == 1 ? TypeName(typed)(dialog) : int(QDialog::Rejected);
        };
        Sink.Questions.clear();
        Sink.Answer = c.answer;
        Action("FileSaveAsItem")->trigger();
        EXPECT_EQ(Sink.Questions, QStringList{question}) << c.name;
        EXPECT_EQ(dialogs, c.dialogs) << c.name;
        EXPECT_EQ(ReadFile(path) != first, c.replaced) << c.name;
        EXPECT_EQ(Changed(), !c.replaced) << c.name;
    }
}

// A score brings its orchestra: Save As "keep.sco" beside a hand-written
// "keep.orc" asks first, naming every file it would replace, and "No" (or
// a dismissed question) goes back to the dialog and leaves them byte for
// byte. The dialog itself asks nothing, since it knows only the score.
TEST_F(LostWork, SaveAsAScoreAsksBeforeReplacingTheOrchestraBesideIt)
{
    const QString score = Dir.filePath(QStringLiteral("keep.sco"));
    const QString orchestra = Dir.filePath(QStringLiteral("keep.orc"));
    const QByteArray handWritten = "; my own orchestra\nsr = 48000\n";
    const QByteArray oldScore = "; my old score\n";
    const QString orchestraOnly = QStringLiteral("keep.orc already exists.\nDo you want to replace it?");
    const QString both = QStringLiteral("keep.sco and keep.orc already exist.\nDo you want to replace them?");
    struct Case {
        const char* name;
        bool scoreExists;
        int answer;  // "Yes", "No"; -1 dismissed
        QString question;
        int dialogs;
        bool replaced;
    };
    const Case cases[] = {
        {"only the orchestra, No", false, 1, orchestraOnly, 2, false},
        {"only the orchestra, dismissed", false, -1, orchestraOnly, 2, false},
        {"both, No", true, 1, both, 2, false},
        {"both, Yes", true, 0, both, 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::remove(score) || !QFileInfo::exists(score));
        if (c.scoreExists) {
            QFile file(score);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(oldScore);
        }
        {
            QFile file(orchestra);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(handWritten);
        }
        int dialogs = 0;
        bool dialogAsks = true;
        Sink.OnModal = [&](QDialog* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog))
                dialogAsks = !files->testOption(QFileDialog::DontConfirmOverwrite);
            return ++dialogs == 1 ? TypeName(score)(dialog) : int(QDialog::Rejected);
        };
        Sink.Questions.clear();
        Sink.Messages.clear();
        Sink.Answer = c.answer;
        Action("FileSaveAsItem")->trigger();
        EXPECT_FALSE(dialogAsks) << c.name;
        EXPECT_EQ(Sink.Questions, QStringList{c.question}) << c.name;
        EXPECT_EQ(dialogs, c.dialogs) << c.name;
        if (c.replaced) {
            EXPECT_TRUE(ReadFile(orchestra).contains("\tinstr\t1\t")) << c.name;
            EXPECT_TRUE(ReadFile(score).contains("\nt\t0\t")) << c.name;
        } else {
            EXPECT_EQ(ReadFile(orchestra), handWritten) << c.name;
            EXPECT_EQ(QFileInfo::exists(score), c.scoreExists) << c.name;
            if (c.scoreExists) {
                EXPECT_EQ(ReadFile(score), oldScore) << c.name;
            }
        }
    }
}

// Each kind of edit in the view leaves unsaved work: it marks the
// composition changed, and "E&xit" then asks.
TEST_F(LostWork, EveryKindOfEditInTheViewMarksTheCompositionChangedAndExitAsks)
{
    auto dragOnTheCompositionRow = [&] {
        QTest::keyClick(Tree(), Qt::Key_Home);  // the composition's row
        QWidget* timeLine = TimeLine();
        const QRect row = Tree()->visualItemRect(Tree()->topLevelItem(0));
        const int y = row.center().y();
        QTest::mousePress(timeLine, Qt::LeftButton, {}, QPoint(200, y));
        for (int x = 220; x <= 400; x += 20)
            QTest::mouseMove(timeLine, QPoint(x, y));
        QTest::mouseRelease(timeLine, Qt::LeftButton, {}, QPoint(400, y));
    };
    auto sections = [&] {
        std::set<const TMEvent*> found;
        for (int t = 0; t < 96 * 960; t += 30)
            if (const TMEvent* e = Root->GetParameters()->FindTMEvent(t, false))
                found.insert(e);
        return int(found.size());
    };
    struct Case {
        const char* name;
        std::function<void()> edit;
        int rowsAdded;
        std::function<bool()> done;
    };
    ASSERT_EQ(Tracks[6]->GetOwner()->GetName(), QStringLiteral("Track 7"));
    const Case cases[] = {
        {"insert",
         [&] {
             ClickRow("Track 1");
             Sink.OnModal = ChooseKind(QStringLiteral("Track"));
             QTest::keyClick(Tree(), Qt::Key_Insert);
         },
         1, [&] { return RowNames().indexOf(QStringLiteral("Track")) == RowNames().indexOf(QStringLiteral("Track 1")) - 1; }},
        {"copy",
         [&] {
             ClickRow("Track 2");
             QTest::keyClick(Tree(), Qt::Key_Insert, Qt::ShiftModifier);
         },
         1, nullptr},
        {"delete",
         [&] {
             ClickRow("Track 3");
             Sink.Answer = 0;  // "OK"
             QTest::keyClick(Tree(), Qt::Key_Delete, Qt::ControlModifier);
         },
         -1, [&] { return !RowNamed(QStringLiteral("Track 3")); }},
        {"rename",
         [&] {
             RenameRow("Track 4", "Bass");
         },
         0, [&] { return RowNamed(QStringLiteral("Bass")) && !RowNamed(QStringLiteral("Track 4")); }},
        {"move",
         [&] {
             ClickRow("Track 6");
             QTest::keyClick(Tree(), Qt::Key_Up, Qt::ControlModifier);
         },
         0, [&] { return RowNames().indexOf(QStringLiteral("Track 6")) < RowNames().indexOf(QStringLiteral("Track 5")); }},
        {"mouse edit of events", dragOnTheCompositionRow, 0, [&] { return sections() == 1; }},
        // The Composition menu's commands on the clicked row.
        {"compose mode",
         [&] {
             ClickRow("Track 7");
             Action("ComposeSelectedMerge")->trigger();
         },
         0, [&] { return Tracks[6]->GetCompositionMode() == TAbstrParameters::cmMerge; }},
        {"harmonic materials",
         [&] {
             ClickRow("Track 7");
             Action("SelectedUsesScales")->trigger();
         },
         0, [&] {
             QVariant map;
             Tracks[6]->GetAttributeValue(QStringLiteral("PitchMap"), map);
             return map.toInt() == 1;
         }},
        {"randomize", [&] {
             ClickRow("Track 7");
             Action("RandomizeParameters2")->trigger();
         },
         0, nullptr},
    };
    for (const Case& c : cases) {
        MarkSaved();
        Sink.OnModal = nullptr;
        const qsizetype rows = RowNames().size();
        c.edit();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(RowNames().size(), rows + c.rowsAdded) << c.name << ": " << RowNames().join(", ").toStdString();
        if (c.done) {
            EXPECT_TRUE(c.done()) << c.name << ": " << RowNames().join(", ").toStdString();
        }
        EXPECT_TRUE(Changed()) << c.name;

        Sink.Questions.clear();
        Sink.Answer = 0;  // "Cancel Close"
        Action("ExitItem")->trigger();
        EXPECT_EQ(Sink.Questions, QStringList{CloseQuestion()}) << c.name;
        EXPECT_TRUE(Form->isVisible()) << c.name;
    }

    // Taking a preset from the composition writes its block, which counts as
    // saving for the composition object: the work stays marked.
    QTest::keyClick(Tree(), Qt::Key_Home);
    ASSERT_TRUE(Changed());
    ViewCommand("Save Preset...")->trigger();
    EXPECT_TRUE(Changed());
}

// The composition's row title is not stored: the reopened project shows the
// same meter and key in its row as before it was saved.
// A take from the MIDI input: Track 2 armed by its "R", Record over two
// measures, a note played on the input, Stop: the note is Track 2's alone,
// drawn in its row, and closing asks to save it.
TEST_F(LostWork, ATakeFromTheMidiInputGoesIntoTheArmedTrackAndClosingAsksToSaveIt)
{
    MarkSaved();
    View->SetStartTime(0);
    View->SetEndTime(3840);
    ClickRecordSwitch("Track 2");
    ASSERT_TRUE(Tracks[1]->GetInstrument()->GetRecord());
    QWidget* timeLine = TimeLine();
    const QImage before = timeLine->grab().toImage();

    QTest::mouseClick(ToolButton("RecordBtn"), Qt::LeftButton);
    TAbstrIOController* controller = Factory->GetAudioController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(WaitFor([&] { return controller->GetPlayPosition() != -1; }))
        << Sink.Messages.join(" | ").toStdString();
    MemoryMidi& midi = memoryMidi();
    midi.Midi->StepRunningSyncs(480);
    midi.Ports->Receive(0, {0x90, 64, 100});
    QCoreApplication::processEvents();
    midi.Midi->StepRunningSyncs(480);
    midi.Ports->Receive(0, {0x80, 64, 0});
    QCoreApplication::processEvents();
    QTest::mouseClick(ToolButton("StopBtn"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return controller->GetPlayPosition() == -1; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    const std::vector<Note> take{{480, 480, 64}};
    for (size_t i = 0; i < Tracks.size(); ++i)
        EXPECT_EQ(notesOf(Tracks[i]), i == 1 ? take : std::vector<Note>()) << "Track " << i + 1;
    EXPECT_TRUE(Changed());

    // Drawn in Track 2's row at its pitch, without a repaint asked for.
    const QImage after = timeLine->grab().toImage();
    TTimelineInfo line;
    View->GetTimelineInfo(line);
    ASSERT_GT(line.TicksPerPixel, 0);
    const QRect row = RowRect(1);
    const int x = (720 - line.LeftTime) / line.TicksPerPixel;
    const int y = int(row.bottom() - double(row.height() - 5) * 64 / 128.0);
    EXPECT_NE(after.pixel(x, y), before.pixel(x, y));

    const QString question = CloseQuestion();
    Sink.Questions.clear();
    Sink.Answer = 2;  // "&Close"
    Action("CloseProject")->trigger();
    EXPECT_TRUE(WaitFor([&] { return Views().empty(); }));
    EXPECT_EQ(Sink.Questions, QStringList{question});
}

TEST_F(LostWork, AReopenedProjectShowsTheSameCompositionRowTitle)
{
    const QString path = Dir.filePath(QStringLiteral("song.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    // A copy under the same name elsewhere: the saved project itself is
    // open, and opening it again only brings its window forward.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("copy")));
    const QString copy = Dir.filePath(QStringLiteral("copy/song.kvp"));
    ASSERT_TRUE(QFile::copy(path, copy));
    Sink.OnModal = TypeName(copy);
    QTest::mouseClick(ToolButton("LoadButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const std::vector<TAbstrMusicForm*> views = Views();
    ASSERT_EQ(views.size(), 2u) << Sink.Messages.join(" | ").toStdString();
    ASSERT_NE(views[1]->GetRootObject(), Root);
    EXPECT_FALSE(Changed(views[1]->GetRootObject())) << "what was read has nothing to save";

    // Both windows the same size, so that their rows line up.
    for (QMdiSubWindow* child : Form->ClientArea()->subWindowList()) {
        child->showNormal();
        child->resize(900, 500);
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto title = [&](TAbstrMusicForm* view) {
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        const QRect row = tree->visualItemRect(tree->topLevelItem(0));
        return TimeLine(view)->grab().toImage().copy(0, row.top() + 1, 150, row.height() - 2);
    };
    const QImage before = title(views[0]);
    const QImage reopened = title(views[1]);
    ASSERT_FALSE(before.isNull());
    const QRgb background = before.pixel(before.width() - 1, before.height() / 2);
    int ink = 0;
    for (int x = 0; x < before.width(); ++x)
        for (int y = 0; y < before.height(); ++y)
            ink += before.pixel(x, y) != background;
    EXPECT_GT(ink, 20) << "the title is drawn";
    EXPECT_TRUE(reopened == before);
}

}  // namespace

namespace {


TEST_F(ChordRow, DrawingMakesEventsThroughTheFormCtrlDragPacksAndUndoRestores)
{
    ASSERT_NE(RowNamed(QStringLiteral("Chord Progression")), nullptr);
    Draw(0, 960);
    Draw(960, 1920);
    EXPECT_EQ(FormTitles, (QStringList{"Progression Chord", "Progression Chord"}));
    ASSERT_EQ(Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    EXPECT_TRUE(Changed());

    // A right click opens the form on the event; the view then selects it.
    const TMEvent* first = Chords->FindTMEvent(480, false);
    Mouse(QEvent::MouseButtonPress, 480, Qt::NoModifier, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, 480, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(FormTitles.size(), 3);
    EXPECT_EQ(Chords->FindTMEvent(480, false), first);
    QCoreApplication::processEvents();

    // Selecting an event records an undo entry; the second, pressed and
    // dragged with Ctrl held onto the first, packs: the first ends where
    // the moved one starts.
    Mouse(QEvent::MouseButtonPress, 480);
    Mouse(QEvent::MouseButtonRelease, 480);
    Mouse(QEvent::MouseButtonPress, 1440);
    for (int t = 1320; t >= 480; t -= 120)
        Mouse(QEvent::MouseMove, t, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonRelease, 480, Qt::ControlModifier);
    EXPECT_EQ(Spans(), (std::vector<std::pair<int, int>>{{0, 480}, {480, 960}}));

    ASSERT_EQ(Factory->GetUndoBuffer()->Undo(Root), 1);
    // Leave the freed selection before anything paints (the view keeps it).
    Mouse(QEvent::MouseButtonPress, 4800);
    Mouse(QEvent::MouseButtonRelease, 4800);
    EXPECT_EQ(Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    QCoreApplication::processEvents();
}

// The Sustain Note sample opened from the Examples menu, a Hold deleted
// with the Delete key or with the popup's "Event" > "Delete Selected
// Event": the deletion marks the composition changed and is an Undo step
// of its own. Edit > Undo is offered and one Ctrl+Z brings back exactly the
// deleted Hold; after a drag of the other Hold the first Ctrl+Z takes back
// only the deletion, the second the drag. (The Edit menu's keys want a
// process of their own, as the Edit menu's tests below.)
TEST_F(LostWork, ADeletedEventIsAnUndoStepOfItsOwn)
{
    using SpanList = std::vector<std::pair<int, int>>;
    struct Case {
        const char* Name;
        bool Popup;  // else the Delete key
    };
    const Case cases[] = {{"the Delete key", false}, {"the popup's Event item", true}};
    const SpanList shipped = {{960, 960}, {4800, 960}};
    QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("EditMenu"));
    ASSERT_NE(edit, nullptr);
    QAction* undo = itemOf(edit, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbstrMusicForm* view = OpenSampleStarting("Sustain Note");
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        QTreeWidgetItem* row = rowNamed(tree, QStringLiteral("Sustain Note"));
        ASSERT_NE(row, nullptr);
        clickRow(tree, row);
        TAbstrParameters* holds = view->GetSelectedObject()->GetParameters();
        const auto spans = [holds] {
            SpanList out;
            std::unique_ptr<TMEIterator> it(holds->GetTMEventEnumerator());
            for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
                out.emplace_back(e->Time, e->Duration);
            return out;
        };
        const auto mouse = [&](QEvent::Type type, int time) {
            MouseOnRow(row, type, TimeLineX(time, view, 0), Qt::LeftButton, Qt::NoModifier, view, false);
            QCoreApplication::processEvents();
        };
        const auto clickHold = [&](int time) {
            mouse(QEvent::MouseButtonPress, time);
            mouse(QEvent::MouseButtonRelease, time);
        };
        const auto deleteIt = [&] {
            if (!c.Popup) {
                Type(Qt::Key_Delete);
                return;
            }
            QMenu* popup = rightClickRow(view, row);
            ASSERT_NE(popup, nullptr);
            QAction* event = itemOf(popup, QStringLiteral("Event"));
            ASSERT_TRUE(event && event->menu() && event->isEnabled());
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(event).center());
            QMenu* events = event->menu();
            ASSERT_TRUE(WaitFor([&] { return events->isVisible(); }));
            QAction* remove = itemOf(events, QStringLiteral("Delete Selected Event"));
            ASSERT_NE(remove, nullptr);
            QTest::mouseClick(events, Qt::LeftButton, {}, events->actionGeometry(remove).center());
            QCoreApplication::processEvents();
        };
        ASSERT_EQ(spans(), shipped);
        ASSERT_FALSE(Changed(root));
        ASSERT_FALSE(undo->isEnabled());

        clickHold(1020);
        deleteIt();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(spans(), (SpanList{{4800, 960}}));
        EXPECT_TRUE(Changed(root)) << "the deletion marks the composition";
        EXPECT_TRUE(undo->isEnabled()) << "Edit > Undo is offered";
        Type(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(spans(), shipped) << "one Ctrl+Z";
        EXPECT_FALSE(undo->isEnabled()) << "nothing more to take back";

        // The second Hold dragged a measure right, then the first deleted.
        mouse(QEvent::MouseButtonPress, 4860);
        mouse(QEvent::MouseMove, 5820);
        mouse(QEvent::MouseButtonRelease, 5820);
        const SpanList dragged = {{960, 960}, {5760, 960}};
        ASSERT_EQ(spans(), dragged);
        clickHold(1020);
        deleteIt();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(spans(), (SpanList{{5760, 960}}));
        Type(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(spans(), dragged) << "the first Ctrl+Z takes back only the deletion";
        Type(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(spans(), shipped) << "the second the drag";
        EXPECT_FALSE(undo->isEnabled());
        CloseView(view);
    }
}

}  // namespace

namespace {

// Answers the "Algorithmic Paste" dialog as a user does: ticks Transpose,
// types the amount over the old one and clicks OK.
class AlgoPasteAnswer : public KVRecordingSink {
public:
    int Transpose = 12;
    int ExecModal(QDialog* dialog) override
    {
        Dialogs << dialog;
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("Transpose"));
        auto* amount = dialog->findChild<QSpinBox*>(QStringLiteral("TransposeAmt"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"));
        if (!box || !amount || !ok)
            return QDialog::Rejected;
        if (!box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(amount, QString::number(Transpose));
        QTest::mouseClick(ok, Qt::LeftButton);
        return dialog->result();
    }
};

// The Edit menu: Copy, Paste and Undo by their keys, Algorithmic Paste
// chosen in the opened menu with the mouse, on rows clicked in the tree.
// Each test wants a process of its own, as CTest runs them: every new
// loader registers its undo buffer with the process's one factory again,
// which lists the operations again, and doubled shortcuts are ambiguous.
class EditMenu : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QApplication::setActiveWindow(Form.get());
        View->SetStartTime(0);
        View->SetEndTime(7680);
        ComposeFromMenu();
        Track1 = notesOf(Tracks[0]);
        Track2 = notesOf(Tracks[1]);
        ASSERT_FALSE(Track1.empty());
    }

    QAction* Item(const char* name)
    {
        for (QAction* item : Form->findChild<QMenu*>(QStringLiteral("EditMenu"))->actions())
            if (item->text() == QLatin1String(name))
                return item;
        return nullptr;
    }

    // Clicks the track's row and selects the range.
    void Select(int track, int start, int end)
    {
        QTreeWidgetItem* row = rowNamed(Tree(), QStringLiteral("Track %1").arg(track + 1));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, Tree()->visualItemRect(row).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(View->GetSelectedObject(), Tracks[size_t(track)]->GetOwner());
        View->SetStartTime(start);
        View->SetEndTime(end);
    }

    // An item of the Edit menu by its shortcut, typed in the tree.
    void Key(Qt::Key key)
    {
        // The offscreen platform leaves a closed menu the active window;
        // a window system gives the main window its activation back.
        QApplication::setActiveWindow(Form.get());
        QTest::keyClick(Tree(), key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

    // Opens the Edit menu from the menu bar and clicks the item.
    void Choose(const char* name)
    {
        QMenuBar* bar = Form->menuBar();
        QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("EditMenu"));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return edit->isVisible(); }));
        QAction* item = Item(name);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << name;
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(item).center());
        QCoreApplication::processEvents();
    }

    // Track 1's notes of the first four measures, four measures on and
    // `semitones` higher.
    std::vector<Note> MovedOn(int semitones)
    {
        std::vector<Note> moved;
        for (const Note& n : Track1)
            if (n.Time < 3840)
                moved.push_back({n.Time + 3840, n.Duration, n.Pitch + semitones});
        return moved;
    }

    // Algorithmic Paste of Track 1's first four measures onto the next four
    // of Track 2 in the given mode, to the run's end.
    void AlgoPaste(const char* mode, const std::function<void()>& duringTheRun = nullptr)
    {
        Select(0, 0, 3840);
        Key(Qt::Key_C);
        Select(1, 3840, 7680);
        Action("SelectedUsesAll1")->trigger();
        Action(mode)->trigger();
        AlgoPasteAnswer answer;
        kvSetMessageSink(&answer);
        const int done = Count(WM_COMPOSEDONE);
        Watch.OnMessage = [&](int message, intptr_t) {
            if (message == WM_COMPOSESTARTED && duringTheRun)
                duringTheRun();
        };
        Choose("AlgoPaste");
        const bool ended = WaitForDone(done);
        Watch.OnMessage = nullptr;
        kvSetMessageSink(&Sink);
        ASSERT_TRUE(ended);
        QCoreApplication::processEvents();
        ASSERT_EQ(answer.Dialogs.size(), 1);
        EXPECT_EQ(answer.Dialogs[0]->windowTitle(), QStringLiteral("Algorithmic Paste"));
        EXPECT_TRUE(answer.Messages.isEmpty()) << answer.Messages.join(" | ").toStdString();
    }

    static bool Holds(const std::vector<Note>& all, const std::vector<Note>& some)
    {
        std::multiset<Note> have(all.begin(), all.end());
        for (const Note& n : some) {
            auto it = have.find(n);
            if (it == have.end())
                return false;
            have.erase(it);
        }
        return true;
    }

    std::vector<Note> Track1, Track2;
};

TEST_F(EditMenu, CopyPasteAndUndoByTheirKeys)
{
    ASSERT_NE(Item("Copy"), nullptr);
    EXPECT_EQ(Item("Paste")->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(Item("AlgoPaste")->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_FALSE(Item("Undo")->icon().isNull());

    Select(0, 0, 3840);
    Key(Qt::Key_C);
    EXPECT_TRUE(Item("Paste")->isEnabled());
    EXPECT_TRUE(Item("AlgoPaste")->isEnabled());
    Select(1, 3840, 7680);
    Key(Qt::Key_V);
    std::vector<Note> expected = Track2;
    const std::vector<Note> moved = MovedOn(0);
    expected.insert(expected.end(), moved.begin(), moved.end());
    std::sort(expected.begin(), expected.end());
    std::vector<Note> pasted = notesOf(Tracks[1]);
    std::sort(pasted.begin(), pasted.end());
    EXPECT_EQ(pasted, expected);
    EXPECT_EQ(notesOf(Tracks[0]), Track1);
    EXPECT_TRUE(Item("Undo")->isEnabled());

    Key(Qt::Key_Z);
    EXPECT_EQ(notesOf(Tracks[1]), Track2);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// In "Compose w Merge" over all pitches the notes come an octave up beside
// Track 2's own; a Copy made while the run goes on changes nothing of it.
TEST_F(EditMenu, AlgorithmicPasteMergesTheNotesAnOctaveUp)
{
    // The copy empties the clipboard: a run reading the module's clipboard
    // would lose the notes it has not placed yet.
    bool copied = false;
    AlgoPaste("ComposeSelectedMerge", [&] {
        copied = true;
        TAbstrEditor* copy = nullptr;
        for (int i = 0; (copy = Factory->GetEditor(i)) && copy->GetName() != QLatin1String("Copy"); ++i) {
        }
        ASSERT_NE(copy, nullptr);
        Select(2, 40000, 50000);
        View->ExecuteEditor(copy);
    });
    ASSERT_TRUE(copied);
    auto* paste = static_cast<TAbstrEditor*>(Item("Paste")->data().value<void*>());
    EXPECT_FALSE(paste->IsEnabled(Root));
    const std::vector<Note> after = notesOf(Tracks[1]);
    EXPECT_TRUE(Holds(after, MovedOn(12)));
    EXPECT_TRUE(Holds(after, Track2));
    EXPECT_EQ(notesOf(Tracks[0]), Track1);

    Key(Qt::Key_Z);
    EXPECT_EQ(notesOf(Tracks[1]), Track2);
}

// In "Compose w Replace" the range is cleared first; with the track off
// nothing is placed.
TEST_F(EditMenu, AlgorithmicPasteErasesTheRangeFirstAndPlacesNothingInATrackThatIsOff)
{
    AlgoPaste("ComposeSelectedReplace");
    const std::vector<Note> erased = notesOf(Tracks[1]);
    EXPECT_TRUE(Holds(erased, MovedOn(12)));
    std::vector<Note> kept, replaced;
    for (const Note& n : Track2)
        (n.Time < 3840 ? kept : replaced).push_back(n);
    EXPECT_TRUE(Holds(erased, kept));
    EXPECT_FALSE(Holds(erased, replaced));

    Key(Qt::Key_Z);
    ASSERT_EQ(notesOf(Tracks[1]), Track2);
    AlgoPaste("ComposeSelectedOff");
    EXPECT_EQ(notesOf(Tracks[1]), Track2);
}

}  // namespace

// Track 1's settings window, opened from the tree's popup and set with its
// own controls to a probability of 0..0 starting at 0, makes Track 1 compose
// no note while the others do; the track's block holds the setting and the
// composition asks to be saved when it closes.
TEST_F(Program, ATrackSetToProbabilityZeroInItsWindowComposesNoNote)
{
    SelectTheFirstTenMeasures();
    MarkSaved();
    QWidget* form = OpenTrackWindow("Track 1");
    ASSERT_NE(form, nullptr);
    auto* tabs = form->findChild<QTabBar*>();
    auto* range = form->findChild<TDataRange*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(range, nullptr);
    while (tabs->currentIndex() < tabs->count() - 1)
        QTest::keyClick(tabs, Qt::Key_Right);
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Probability"));
    dragRange(range, 0, 0);
    clickStart(range, 0);
    EXPECT_EQ((std::vector<int>{range->Low, range->High, range->Start}), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(Changed()) << "the window's edits mark the composition changed";
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Ok"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());

    ComposeFromMenu();
    EXPECT_TRUE(notesOf(Tracks[0]).empty()) << "probability 0 makes no note";
    for (size_t i = 1; i < Tracks.size(); ++i)
        EXPECT_FALSE(notesOf(Tracks[i]).empty()) << "Track " << i + 1;

    // Probability is the twelfth record: 36 + 68 x 11 is where it starts,
    // its SetHigh, SetLow and SetStart lie 44, 48 and 52 bytes into it.
    unsigned char* raw = nullptr;
    const int size = Tracks[0]->SaveToStream(&raw, 0);
    std::unique_ptr<unsigned char[]> block(raw);
    ASSERT_GE(size, 36 + 68 * 12);
    KVByteReader reader(reinterpret_cast<const char*>(raw), size);
    reader.Seek(784 + 44);
    EXPECT_EQ((std::vector<int>{reader.ReadI32(), reader.ReadI32(), reader.ReadI32()}), (std::vector<int>{0, 0, 0}));

    const QString question = CloseQuestion();
    Sink.Questions.clear();
    EXPECT_TRUE(Form->close());  // the composition goes with it
    EXPECT_EQ(Sink.Questions, QStringList{question});
    Form.reset();
}

// The popup of a track row shows the track's looping and seed, and what the
// track's kind allows; the root's row allows neither a seed nor a position.
TEST_F(Program, ThePopupShowsLoopingAndSeedOfTheClickedRow)
{
    Tracks[1]->SetAttributeValue(QStringLiteral("LoopOn"), 1);
    Tracks[1]->SetAttributeValue(QStringLiteral("LoopCount"), 4);
    Tracks[1]->SetAttributeValue(QStringLiteral("SeedValue"), 1234);
    QMenu* popup = rightClickRow(View, QStringLiteral("Track 2"));
    ASSERT_NE(popup, nullptr);
    QAction* loop = itemOf(popup, QStringLiteral("Loop Ct: 4..."));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isChecked());
    EXPECT_FALSE(loop->isEnabled()) << "a note track does not loop";
    EXPECT_EQ(loop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QAction* seed = itemOf(popup, QStringLiteral("Random Seed..."));
    ASSERT_NE(seed, nullptr);
    EXPECT_TRUE(seed->isChecked());
    EXPECT_TRUE(seed->isEnabled());
    EXPECT_TRUE(itemOf(popup, QStringLiteral("Instrument..."))->isEnabled());
    EXPECT_TRUE(itemOf(popup, QStringLiteral("Position"))->isEnabled());
    popup->close();

    Tracks[2]->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    popup = rightClickRow(View, QStringLiteral("Track 3"));
    ASSERT_NE(itemOf(popup, QStringLiteral("Loop...")), nullptr);
    EXPECT_FALSE(itemOf(popup, QStringLiteral("Loop..."))->isChecked());
    EXPECT_FALSE(itemOf(popup, QStringLiteral("Random Seed..."))->isChecked());
    popup->close();

    popup = rightClickRow(View, Root->GetName());
    EXPECT_FALSE(itemOf(popup, QStringLiteral("Random Seed..."))->isEnabled());
    EXPECT_FALSE(itemOf(popup, QStringLiteral("Position"))->isEnabled());
    popup->close();
}

// The Edit menu with the real edit module: its operations in the factory's
// order with their keys, Undo greyed until something was done.
TEST_F(Program, TheEditMenuListsTheOperationsAndUndoWaitsForSomethingDone)
{
    auto* menu = Form->findChild<QMenu*>(QStringLiteral("EditMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList layout;
    for (QAction* item : menu->actions())
        layout << (item->isSeparator() ? QStringLiteral("-")
                                       : item->text() + QLatin1Char(' ') + item->shortcut().toString());
    EXPECT_EQ(layout, (QStringList{"Undo Ctrl+Z", "-", "-", "Copy Ctrl+C", "Cut Ctrl+X", "Paste Ctrl+V",
                                   "AlgoPaste Ctrl+B"}));
    const auto undo = [menu] {
        for (QAction* item : menu->actions())
            if (item->text() == QLatin1String("Undo"))
                return item;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(undo(), nullptr);
    EXPECT_FALSE(undo()->isEnabled());
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    EXPECT_TRUE(undo()->isEnabled());
}
