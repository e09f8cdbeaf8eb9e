// Work kept where the user means it, in the program with the real libraries
// and the samples and templates the build copies beside it, driven by keys,
// clicks and the file dialogs answered as a user does: a composition made
// from a shipped template or opened from the Examples menu is saved only
// where the user says, never over the shipped file; Save As of a new
// composition offers the project in the user's documents folder, and a MIDI
// export leaves the project unsaved; a deletion ends what Undo reaches; the
// root is not copied into itself nor left undeleted without a word; a MIDI
// file opens whatever the dialog's filter, as long as its own music; the
// section editor edits the section clicked.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <limits>

#include "blockbytes.h"

namespace {

const char* const bandTemplate = "Band - Drums, Bass, Keyboard and Lead.kvp";
const char* const noteSample = "Note Tracks - eighths, quarters and halves in three ranges.kvp";
const char* const projectFilter = "Korvane Project (*.kvp)";
const char* const midiFilter = "MIDI File (*.mid)";
const char* const chordSample = "Chord Progression - I vi IV V7 steering piano, strings and bass.kvp";

// A standard MIDI file written out by hand, format 1 at 240 ticks to the
// quarter: a tempo track with two key signatures, and a track with a key
// signature of its own and two legato C4 quarters (0-240, 240-480).
const unsigned char legatoMidi[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 0xF0,
    'M', 'T', 'r', 'k', 0, 0, 0, 24,
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 to the quarter
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,        // C major
    0x83, 0x60, 0xFF, 0x59, 0x02, 0x01, 0x00,  // G major at 480
    0x00, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 28,
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x3C, 0x64,
    0x81, 0x70, 0x80, 0x3C, 0x40,  // at 240 the first ends
    0x00, 0x90, 0x3C, 0x64,        // and the second starts
    0x81, 0x70, 0x80, 0x3C, 0x40,
    0x00, 0xFF, 0x2F, 0x00,
};

// The times and lengths of an object's events, in its own order.
std::vector<std::pair<int, int>> eventsOf(TAbstrParameters* parms)
{
    std::vector<std::pair<int, int>> events;
    if (!parms)
        return events;
    TMEventVector copies;
    parms->CopyTMEventRange(copies, 0, std::numeric_limits<int>::max());
    for (TMEvent* e : copies) {
        events.emplace_back(e->Time, e->Duration);
        kvFreeEvent(e);
    }
    // The algorithms' events are not copied to the clipboard: they are
    // listed by their enumerator.
    std::unique_ptr<TMEIterator> it(events.empty() ? parms->GetTMEventEnumerator() : nullptr);
    if (it)
        for (TMEvent* e = it->First(); e; e = it->Next())
            events.emplace_back(e->Time, e->Duration);
    return events;
}

class KeptWork : public LostWork {
protected:
    void SetUp() override
    {
        // The user's documents folder, private to the test: the folder the
        // system's user directories name, in the test program's own settings
        // folder (which stays where it is: the file dialogs' settings,
        // written there after this test, must not make a folder again).
        ASSERT_TRUE(Home.isValid());
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        ASSERT_FALSE(config.isEmpty()) << "the test program's own settings folder";
        Documents = Home.filePath(QStringLiteral("Documents"));
        ASSERT_TRUE(QDir().mkpath(Documents));
        UserDirs = QDir(config).filePath(QStringLiteral("user-dirs.dirs"));
        QFile dirs(UserDirs);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + Documents.toUtf8() + "\"\n");
        dirs.close();
        Documents = QDir(Documents).canonicalPath();
        LostWork::SetUp();
    }
    void TearDown() override
    {
        LostWork::TearDown();
        QFile::remove(UserDirs);
    }

    // F2 on the active view's first ten measures, to the run's end.
    void ComposeByKey()
    {
        ActiveView()->SetStartTime(0);
        ActiveView()->SetEndTime(9600);
        const int before = Count(WM_COMPOSEDONE);
        Type(Qt::Key_F2);
        ASSERT_TRUE(WaitForDone(before));
        QCoreApplication::processEvents();
    }

    // What each file dialog offered when it came up; `Answer` answers it,
    // and without one it is cancelled.
    struct Offered {
        QString Filter, Folder;
    };
    std::vector<Offered> FileDialogs;
    std::function<int(QFileDialog*)> Answer;
    void WatchFileDialogs()
    {
        Sink.OnModal = [this](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            FileDialogs.push_back({files->selectedNameFilter(), QDir(files->directory()).canonicalPath()});
            return Answer ? Answer(files) : int(QDialog::Rejected);
        };
    }
    static std::function<int(QFileDialog*)> Name(const QString& path, const char* filter = nullptr)
    {
        return [path, filter](QFileDialog* files) {
            if (filter)
                files->selectNameFilter(QLatin1String(filter));
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
    }
    static QString Shipped(const char* folder, const char* file)
    {
        return QStringLiteral(KV_BIN_DIR "/") + QLatin1String(folder) + QLatin1Char('/') + QString::fromUtf8(file);
    }
    // A composition shown as new and untitled, as File ▸ New shows one: the
    // composition's own name in the window's caption, on the root row and
    // in the close question, and no file of its own.
    void ExpectUntitled(TAbstrMusicForm* view)
    {
        const QString untitled = QStringLiteral("Composition");
        ASSERT_EQ(Root->GetName(), untitled) << "the program starts with a new composition";
        QMdiSubWindow* window = nullptr;
        for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
            if (child->widget() == view)
                window = child;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("General-") + untitled);
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), untitled);
        EXPECT_EQ(CloseQuestion(view->GetRootObject()), untitled + QStringLiteral(" changes have not been saved!"));
        EXPECT_TRUE(view->GetFileName().isEmpty());
    }
    // Opens the sample from its item of the Examples menu; the view it
    // opened, which is the active one.
    TAbstrMusicForm* OpenExample(const char* file)
    {
        TAbstrMusicForm* opened = OpenSample(QString::fromUtf8(file));
        EXPECT_TRUE(opened && opened == ActiveView()) << file << ": " << Sink.Messages.join(" | ").toStdString();
        return opened && opened == ActiveView() ? opened : nullptr;
    }
    // A command of the popup that a right click on the row brings up, with
    // `answer` answering the dialogs it shows.
    void RowCommand(TAbstrMusicForm* view, QTreeWidgetItem* row, const char* caption,
                    const std::function<int(QDialog*)>& answer)
    {
        ASSERT_NE(row, nullptr) << caption;
        QMenu* popup = rightClickRow(view, row);
        ASSERT_NE(popup, nullptr) << caption;
        QAction* command = itemOf(popup, QLatin1String(caption));
        popup->hide();
        ASSERT_NE(command, nullptr) << caption;
        ASSERT_TRUE(command->isVisible() && command->isEnabled()) << caption;
        Sink.OnModal = answer;
        command->trigger();
        QCoreApplication::processEvents();
        Sink.OnModal = nullptr;
    }
    // The preset window answered as the user does: the entry named `entry`
    // clicked in its list (without a name the entry it shows current is
    // taken), then "OK".
    static std::function<int(QDialog*)> ChoosePreset(const QString& entry = QString())
    {
        return [entry](QDialog* dialog) {
            if (dialog->windowTitle() != QLatin1String("Korvane Presets Repository"))
                return int(QDialog::Rejected);
            dialog->show();
            QCoreApplication::processEvents();
            if (!entry.isEmpty()) {
                auto* list = dialog->findChild<QTableView*>();
                QModelIndex found;
                for (int row = 0; list && row < list->model()->rowCount() && !found.isValid(); ++row)
                    for (int column = 0; column < list->model()->columnCount(); ++column)
                        if (list->model()->index(row, column).data().toString() == entry)
                            found = list->model()->index(row, column);
                if (!found.isValid()) {
                    dialog->hide();
                    return int(QDialog::Rejected);
                }
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found).center());
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isVisible() && button->text() == QLatin1String("OK"))
                    QTest::mouseClick(button, Qt::LeftButton);
            dialog->hide();
            return dialog->result();
        };
    }
    QAction* UndoItem()
    {
        for (QAction* item : Form->findChild<QMenu*>(QStringLiteral("EditMenu"))->actions())
            if (item->text() == QLatin1String("Undo"))
                return item;
        return nullptr;
    }

    QTemporaryDir Home;
    QString Documents;
    QString UserDirs;
};

TEST_F(KeptWork, CtrlSOnACompositionFromATemplateAsksForANameAndLeavesTheTemplateAsItWas)
{
    const QString shipped = Shipped("Templates", bandTemplate);
    const QByteArray template_ = ReadFile(shipped);
    ASSERT_FALSE(template_.isEmpty());

    // File ▸ New by its key; the template chosen on the "Templates" page, then "Ok".
    Sink.OnModal = [](QDialog* dialog) {
        auto* form = qobject_cast<TNewObjectForm*>(dialog);
        if (!form)
            return int(QDialog::Rejected);
        form->show();
        form->Pages()->setCurrentWidget(form->TemplatesList());
        QCoreApplication::processEvents();
        const QList<QListWidgetItem*> found =
            form->TemplatesList()->findItems(QString::fromUtf8(bandTemplate), Qt::MatchExactly);
        if (found.isEmpty())
            return int(QDialog::Rejected);
        QListWidget* list = form->TemplatesList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        for (QPushButton* button : form->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Ok"))
                QTest::mouseClick(button, Qt::LeftButton);
        form->hide();
        return form->result();
    };
    Type(Qt::Key_N, Qt::ControlModifier);
    TAbstrMusicForm* band = ActiveView();
    ASSERT_NE(band, nullptr);
    ASSERT_NE(band, View) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* root = band->GetRootObject();
    ExpectUntitled(band);
    EXPECT_TRUE(band->GetFileName().isEmpty()) << "a composition from a template is new";
    ComposeByKey();
    ASSERT_TRUE(Changed(root));

    WatchFileDialogs();
    Type(Qt::Key_S, Qt::ControlModifier);  // the dialog cancelled
    ASSERT_EQ(FileDialogs.size(), 1u) << "Save asks for a name";
    EXPECT_EQ(FileDialogs[0].Filter, QLatin1String(projectFilter));
    EXPECT_EQ(FileDialogs[0].Folder, Documents);
    EXPECT_EQ(ReadFile(shipped), template_);
    EXPECT_TRUE(Changed(root));

    const QString mine = Dir.filePath(QStringLiteral("My Band"));
    Answer = Name(mine);
    Type(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.size(), 2u);
    EXPECT_EQ(ReadFile(shipped), template_);
    EXPECT_FALSE(ReadFile(mine + QStringLiteral(".kvp")).isEmpty());
    EXPECT_EQ(band->GetFileName(), mine + QStringLiteral(".kvp"));
    EXPECT_FALSE(Changed(root));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

TEST_F(KeptWork, ASampleFromTheExamplesMenuIsSavedWhereTheUserSaysNeverOverTheSample)
{
    const QString shipped = Shipped("Sample Projects", noteSample);
    const QByteArray sample = ReadFile(shipped);
    ASSERT_FALSE(sample.isEmpty());
    TAbstrMusicForm* opened = OpenExample(noteSample);
    ASSERT_NE(opened, nullptr);
    ExpectUntitled(opened);
    ComposeByKey();

    WatchFileDialogs();
    Type(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.size(), 1u) << "Save acts as Save As";
    EXPECT_EQ(FileDialogs[0].Filter, QLatin1String(projectFilter));
    EXPECT_EQ(FileDialogs[0].Folder, Documents) << "not the program's samples";
    EXPECT_EQ(ReadFile(shipped), sample);

    const QString mine = Dir.filePath(QStringLiteral("notes"));
    Answer = Name(mine);
    Type(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(shipped), sample);
    EXPECT_FALSE(ReadFile(mine + QStringLiteral(".kvp")).isEmpty());
    EXPECT_FALSE(Changed(opened->GetRootObject()));
}

// A save as MIDI keeps the notes, not the project: the title, the mark and
// the close question stay, and the user is told; at Exit, "Save" offers
// the project again, in the folder used last.
TEST_F(KeptWork, SaveAsOfANewCompositionOffersTheProjectAndAMidiExportLeavesItUnsaved)
{
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    const QString name = Root->GetName();
    const QString question = CloseQuestion();
    const QString song = Dir.filePath(QStringLiteral("song"));
    WatchFileDialogs();
    Answer = Name(song, midiFilter);
    QTest::mouseClick(ToolButton("SaveButton"), Qt::LeftButton);
    ASSERT_EQ(FileDialogs.size(), 1u);
    EXPECT_EQ(FileDialogs[0].Filter, QLatin1String(projectFilter));
    EXPECT_EQ(FileDialogs[0].Folder, Documents);
    EXPECT_EQ(ReadFile(song + QStringLiteral(".mid")).left(4), QByteArray("MThd"));
    EXPECT_FALSE(QFileInfo::exists(song + QStringLiteral(".kvp")));
    EXPECT_TRUE(Changed());
    EXPECT_EQ(Root->GetName(), name);
    EXPECT_TRUE(View->GetFileName().isEmpty());
    EXPECT_EQ(Headlines(), QStringList{QStringLiteral("song.mid was exported: the project itself has not been saved.")});

    Sink.Messages.clear();
    Sink.Answer = 1;  // "Save"
    Answer = Name(song);
    Action("ExitItem")->trigger();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Sink.Questions, QStringList{question});
    ASSERT_EQ(FileDialogs.size(), 2u);
    EXPECT_EQ(FileDialogs[1].Filter, QLatin1String(projectFilter));
    EXPECT_EQ(FileDialogs[1].Folder, QDir(Dir.path()).canonicalPath());
    EXPECT_FALSE(ReadFile(song + QStringLiteral(".kvp")).isEmpty());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    Form.reset();
}

// A score saved as KEEP.SCO over the user's own KEEP.SCO and KEEP.ORC: the
// question names those two, they are the files written (the orchestra's
// extension in the score's case), the user's KEEP.sco and KEEP.orc stay,
// and the note names both files as written.
TEST_F(KeptWork, AScoreSavedUnderANameInCapitalsIsWrittenAskedAboutAndToldOfByThatName)
{
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    const QStringList typed{QStringLiteral("KEEP.SCO"), QStringLiteral("KEEP.ORC")};
    const QStringList others{QStringLiteral("KEEP.sco"), QStringLiteral("KEEP.orc")};
    for (const QString& name : typed + others) {
        QFile file(Dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    WatchFileDialogs();
    Answer = Name(Dir.filePath(typed[0]), projectFilter);
    Sink.Answers = {0};  // "Yes"
    QTest::mouseClick(ToolButton("SaveButton"), Qt::LeftButton);
    ASSERT_EQ(FileDialogs.size(), 1u);
    EXPECT_EQ(Sink.Questions,
              QStringList{QStringLiteral("KEEP.SCO and KEEP.ORC already exist.\nDo you want to replace them?")});
    EXPECT_TRUE(ReadFile(Dir.filePath(typed[0])).startsWith(";\n; Csound score file"));
    EXPECT_TRUE(ReadFile(Dir.filePath(typed[1])).startsWith(";\n; Csound orchestra file"));
    for (const QString& name : others)
        EXPECT_EQ(ReadFile(Dir.filePath(name)), QByteArray("the user's own")) << name.toStdString();
    EXPECT_EQ(Headlines(), QStringList{QStringLiteral("KEEP.SCO and KEEP.ORC were exported: the project itself has not been saved.")});
    EXPECT_TRUE(Changed());
}

// A deleted track cannot come back; Undo after it neither brings it back
// nor undoes the compose before it.
TEST_F(KeptWork, UndoAfterDeletingATrackDoesNotReachPastTheDeletion)
{
    SelectTheFirstTenMeasures();
    ComposeFromMenu();
    ASSERT_NE(UndoItem(), nullptr);
    ASSERT_TRUE(UndoItem()->isEnabled());
    std::vector<std::vector<Note>> kept = AllNotes();
    kept.erase(kept.begin() + 2);
    std::vector<TAbstrParameters*> others = Tracks;
    others.erase(others.begin() + 2);

    ClickRow("Track 3");
    Sink.Answer = 0;  // "OK"
    QTest::keyClick(Tree(), Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(RowNamed(QStringLiteral("Track 3")), nullptr);
    EXPECT_FALSE(UndoItem()->isEnabled());

    ClickRow("Track 1");
    QApplication::setActiveWindow(Form.get());
    QTest::keyClick(Tree(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::vector<std::vector<Note>> after;
    for (TAbstrParameters* track : others)
        after.push_back(notesOf(track));
    EXPECT_EQ(after, kept);
    EXPECT_EQ(TracksOf(Root).size(), 7u);
}

TEST_F(KeptWork, TheRootIsNotCopiedIntoItselfAndDeleteOnItSaysWhy)
{
    const QStringList rows = RowNames();
    QMenu* popup = rightClickRow(View, Tree()->topLevelItem(0));
    ASSERT_NE(popup, nullptr);
    QAction* copy = itemOf(popup, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    popup->hide();
    copy->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(RowNames(), rows);
    std::vector<TAbstrMusicObject*> nodes;
    Root->CollectObjects(nodes);
    EXPECT_EQ(nodes.size(), 9u) << "the root and its eight tracks";
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Cannot add component to it's own sub-component!")});
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_FALSE(Changed());

    Sink.Messages.clear();
    ClickRow(Tree()->topLevelItem(0));
    QTest::keyClick(Tree(), Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sink.Questions.isEmpty());
    EXPECT_EQ(Sink.Messages,
              QStringList{QStringLiteral("The composition itself cannot be deleted; \"Close Project\" closes it.")});
    EXPECT_EQ(RowNames(), rows);

    // Any other row is copied as before: the copy goes just before it.
    Sink.Messages.clear();
    popup = rightClickRow(View, QStringLiteral("Track 2"));
    copy = itemOf(popup, QStringLiteral("Copy"));
    popup->hide();
    copy->trigger();
    QCoreApplication::processEvents();
    QStringList withCopy = rows;
    withCopy.insert(rows.indexOf(QStringLiteral("Track 2")), QStringLiteral("Copy of Track 2"));
    EXPECT_EQ(RowNames(), withCopy);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// The open dialog comes up with the project filter; a MIDI file chosen
// there still opens as one, as long as its music.
TEST_F(KeptWork, AMidiFileChosenUnderTheProjectFilterOpensWithItsOwnLength)
{
    View->SetStartTime(0);
    View->SetEndTime(7680);  // eight measures
    ComposeFromMenu();
    int end = 0;
    size_t composed = 0;
    for (TAbstrParameters* track : Tracks)
        for (const Note& n : notesOf(track)) {
            end = std::max(end, n.Time + n.Duration);
            ++composed;
        }
    ASSERT_GT(composed, 0u);
    const QString path = Dir.filePath(QStringLiteral("eight bars.mid"));
    Factory->Save(path, Root);
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();

    WatchFileDialogs();
    Answer = Name(path);
    QApplication::setActiveWindow(Form.get());
    QTest::keyClick(Tree(), Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(FileDialogs.size(), 1u);
    EXPECT_EQ(FileDialogs[0].Filter, QLatin1String(projectFilter));
    TAbstrMusicForm* opened = OpenedView();
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* root = opened->GetRootObject();
    size_t notes = 0;
    for (TAbstrParameters* track : TracksOf(root))
        notes += notesOf(track).size();
    EXPECT_EQ(notes, composed);
    QVariant measures;
    root->GetAttributeValue(QStringLiteral("Measures"), measures);
    EXPECT_EQ(measures.toInt(), (end + 959) / 960);
    EXPECT_LE(measures.toInt(), 9);
}

// The sections as the composition's block stores them: start, start tempo
// and label of each.
struct Section {
    int Time, StartTempo;
    QString Label;
};
std::vector<Section> sectionsOf(TAbstrParameters* comp)
{
    const QByteArray block = kvblock::blockOf(*comp);
    KVByteReader reader(block);
    reader.Seek(13 * 4);
    std::vector<Section> found(size_t(reader.ReadI32()));
    for (Section& s : found) {
        s.Time = reader.ReadI32();
        reader.ReadI32();
        s.StartTempo = reader.ReadI16();
        reader.Skip(6 + 6 * 4);
        const int n = reader.ReadI32();
        s.Label = QString::fromLatin1(reader.ReadBytes(n)).section(QLatin1Char('\0'), 0, 0);
    }
    return found;
}

// The section editor answered as the user does: what its start tempo shows
// is noted in `shown`, the bar moved to `tempo`, then "OK".
std::function<int(QDialog*)> startTempoTo(int tempo, int& shown)
{
    return [&shown, tempo](QDialog* dialog) {
        dialog->show();
        QSlider* start = nullptr;
        for (QSlider* bar : dialog->findChildren<QSlider*>())
            if (bar->parentWidget() && bar->parentWidget()->property("title").toString() == QLatin1String("Start Tempo"))
                start = bar;
        if (!start)
            return int(QDialog::Rejected);
        shown = start->value();
        start->setValue(tempo);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("OK"))
                QTest::mouseClick(button, Qt::LeftButton);
        return dialog->result();
    };
}

// Two sections on the composition's row, each edited through a right click
// on it: the editor shows the clicked section and changes only that one.
TEST_F(KeptWork, TheSectionEditorShowsAndChangesTheSectionClicked)
{
    TAbstrParameters* comp = Root->GetParameters();
    ClickRow(Tree()->topLevelItem(0));
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButton button) {
        MouseOnRow(Tree()->topLevelItem(0), type, x, button, Qt::NoModifier, nullptr, false);
        QCoreApplication::processEvents();
    };
    // Drawn at 20 ticks a pixel: 0..480 and 960..1440; each new section's
    // editor is closed as it opens.
    for (int from : {0, 48}) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + 25, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + 25, Qt::LeftButton);
    }
    const TMEvent* first = comp->FindTMEvent(100, false);
    const TMEvent* second = comp->FindTMEvent(1000, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);

    int shown = 0;
    const auto editTo = [&](int tempo) { Sink.OnModal = startTempoTo(tempo, shown); };
    const auto startTempo = [&](const TMEvent* section) {
        for (const Section& s : sectionsOf(comp))
            if (s.Time == section->Time)
                return s.StartTempo;
        return 0;
    };
    const auto label = [&](const TMEvent* section) {
        for (const Section& s : sectionsOf(comp))
            if (s.Time == section->Time)
                return s.Label;
        return QString();
    };

    editTo(90);
    mouse(QEvent::MouseButtonPress, 10, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, 10, Qt::RightButton);
    EXPECT_EQ(shown, 120);
    ASSERT_EQ(startTempo(first), 90);
    const QString firstLabel = label(first);

    editTo(146);
    mouse(QEvent::MouseButtonPress, 60, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, 60, Qt::RightButton);
    EXPECT_EQ(shown, 120) << "the second section's own tempo";
    EXPECT_EQ(startTempo(second), 146);
    EXPECT_EQ(startTempo(first), 90);
    EXPECT_EQ(label(first), firstLabel);

    editTo(100);
    mouse(QEvent::MouseButtonPress, 10, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, 10, Qt::RightButton);
    EXPECT_EQ(shown, 90);
    EXPECT_EQ(startTempo(first), 100);
    EXPECT_EQ(startTempo(second), 146);
    Sink.OnModal = nullptr;
}

// The sample's third section, "Fast, E minor (sixth C#)", edited through a
// right click; the other sections keep their tempi and their labels.
TEST_F(KeptWork, TheSectionEditorOfTheSectionsSampleEditsTheClickedSection)
{
    TAbstrMusicForm* opened = OpenExample("Composition - sections that change key, tempo and pace.kvp");
    ASSERT_NE(opened, nullptr);
    TAbstrParameters* comp = opened->GetRootObject()->GetParameters();
    const std::vector<Section> before = sectionsOf(comp);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(before[2].Label, QStringLiteral("Fast, E minor (sixth C#)"));

    QTreeWidget* tree = opened->findChild<QTreeWidget*>();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    const int x = TimeLineX(before[2].Time + 240, opened, 0);
    int shown = 0;
    Sink.OnModal = startTempoTo(146, shown);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        MouseOnRow(tree->topLevelItem(0), type, x, Qt::RightButton, Qt::NoModifier, opened);
    QCoreApplication::processEvents();
    Sink.OnModal = nullptr;

    EXPECT_EQ(shown, before[2].StartTempo);
    const std::vector<Section> after = sectionsOf(comp);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2].StartTempo, 146);
    for (size_t i : {size_t(0), size_t(1), size_t(3)}) {
        EXPECT_EQ(after[i].StartTempo, before[i].StartTempo) << i;
        EXPECT_EQ(after[i].Label, before[i].Label) << i;
    }
}

// A preset is the whole object, its notes among them: loaded on another
// track it takes the place of that track's notes, and loaded on the track it
// came from it leaves the notes as they were; never both sets at once, in
// the tree nor in the saved project.
TEST_F(KeptWork, ALoadedPresetsNotesTakeThePlaceOfTheTracksOwnNeverBoth)
{
    TAbstrMusicForm* opened = OpenExample(chordSample);
    ASSERT_NE(opened, nullptr);
    ComposeByKey();
    TAbstrMusicObject* root = opened->GetRootObject();
    std::map<QString, TAbstrParameters*> tracks;
    for (TAbstrParameters* track : TracksOf(root))
        tracks[track->GetOwner()->GetName()] = track;
    TAbstrParameters* piano = tracks[QStringLiteral("Electric Piano")];
    TAbstrParameters* bass = tracks[QStringLiteral("Bass")];
    TAbstrParameters* strings = tracks[QStringLiteral("Strings")];
    ASSERT_TRUE(piano && bass && strings);
    const std::vector<Note> pianoNotes = notesOf(piano);
    const std::vector<Note> stringNotes = notesOf(strings);
    ASSERT_FALSE(pianoNotes.empty());
    ASSERT_FALSE(notesOf(bass).empty());
    ASSERT_NE(notesOf(bass), pianoNotes);
    QTreeWidget* tree = opened->findChild<QTreeWidget*>();

    RowCommand(opened, rowNamed(tree, QStringLiteral("Electric Piano")), "Save Preset...", ChoosePreset());
    RowCommand(opened, rowNamed(tree, QStringLiteral("Bass")), "Load Preset...",
               ChoosePreset(QStringLiteral("Electric Piano")));
    EXPECT_EQ(bass->GetOwner()->GetName(), QStringLiteral("Electric Piano"));
    EXPECT_EQ(notesOf(bass), pianoNotes) << "the preset's notes in place of the bass line, not on top of it";
    EXPECT_EQ(notesOf(piano), pianoNotes);
    EXPECT_TRUE(Changed(root));

    const QByteArray stringsBlock = kvblock::blockOf(*strings);
    RowCommand(opened, rowNamed(tree, QStringLiteral("Strings")), "Save Preset...", ChoosePreset());
    RowCommand(opened, rowNamed(tree, QStringLiteral("Strings")), "Load Preset...",
               ChoosePreset(QStringLiteral("Strings")));
    EXPECT_EQ(notesOf(strings), stringNotes) << "a track's own preset does not double its notes";
    EXPECT_EQ(kvblock::blockOf(*strings), stringsBlock);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    // Saved and opened again, the project holds what the tree showed.
    std::vector<std::vector<Note>> shown;
    for (TAbstrParameters* track : TracksOf(root))
        shown.push_back(notesOf(track));
    const QString mine = Dir.filePath(QStringLiteral("chords"));
    WatchFileDialogs();
    Answer = Name(mine);
    Type(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.size(), 1u);
    // A copy is opened: the saved project itself is open, and opening it
    // again only brings its window forward.
    const QString copy = mine + QStringLiteral(" copy.kvp");
    ASSERT_TRUE(QFile::copy(mine + QStringLiteral(".kvp"), copy));
    Answer = Name(copy, projectFilter);
    Type(Qt::Key_O, Qt::ControlModifier);
    TAbstrMusicForm* reopened = ActiveView();
    ASSERT_TRUE(reopened && reopened != opened) << Sink.Messages.join(" | ").toStdString();
    std::vector<std::vector<Note>> saved;
    for (TAbstrParameters* track : TracksOf(reopened->GetRootObject()))
        saved.push_back(notesOf(track));
    EXPECT_EQ(saved, shown);
}

// Every kind whose objects hold events, as the samples have them composed:
// a preset saved from an object and loaded on it again leaves its events and
// its state as they were; none doubles them. The kinds are found in the
// samples, so that a new kind in a sample is checked too.
TEST_F(KeptWork, EveryKindsPresetLoadedOnItsOwnObjectLeavesItsEventsAsTheyWere)
{
    std::set<int> checked;
    QStringList kinds;
    bool composition = false, noteTrack = false, tempo = false;
    const QStringList samples = QDir(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects"))
                                    .entryList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(samples.isEmpty());
    for (const QString& sample : samples) {
        TAbstrMusicForm* opened = OpenExample(sample.toUtf8().constData());
        ASSERT_NE(opened, nullptr) << sample.toStdString();
        ComposeByKey();
        QTreeWidget* tree = opened->findChild<QTreeWidget*>();
        std::vector<TAbstrMusicObject*> nodes;
        opened->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes) {
            TAbstrParameters* parms = node->GetParameters();
            const std::vector<std::pair<int, int>> events = eventsOf(parms);
            if (!parms || events.empty() || checked.count(parms->GetParmTypeID()))
                continue;
            QTreeWidgetItem* row = nullptr;
            for (QTreeWidgetItemIterator it(tree); *it && !row; ++it)
                if ((*it)->text(0) == node->GetName())
                    row = *it;
            ASSERT_NE(row, nullptr) << sample.toStdString() << ": " << node->GetName().toStdString();
            QMenu* popup = rightClickRow(opened, row);
            QAction* save = popup ? itemOf(popup, QStringLiteral("Save Preset...")) : nullptr;
            if (popup)
                popup->hide();
            if (!save || !save->isVisible())
                continue;  // a chord or scale track keeps progressions instead
            checked.insert(parms->GetParmTypeID());
            const int flags = parms->GetParmTypeFlags();
            composition |= (flags & obfComposition) != 0;
            noteTrack |= (flags & obfNoteTrack) != 0;
            tempo |= (flags & obfTempoTrack) != 0;
            const std::string what = sample.toStdString() + ": " + node->GetName().toStdString();
            kinds << node->GetName();

            const QByteArray block = kvblock::blockOf(*parms);
            RowCommand(opened, row, "Save Preset...", ChoosePreset());
            RowCommand(opened, row, "Load Preset...", ChoosePreset(node->GetName()));
            EXPECT_EQ(eventsOf(parms), events) << what;
            EXPECT_EQ(kvblock::blockOf(*parms), block) << what;
            EXPECT_TRUE(Sink.Messages.isEmpty()) << what << ": " << Sink.Messages.join(" | ").toStdString();
            Sink.Messages.clear();
        }
        CloseView(opened);
    }
    EXPECT_TRUE(composition && noteTrack && tempo) << kinds.join(", ").toStdString();
    EXPECT_GE(checked.size(), 20u) << kinds.join(", ").toStdString();
}

// The kinds whose state blocks add to the events an object has, each with a
// preset of one object loaded on another of its kind: the other object
// holds the preset's events in place of its own.
TEST_F(KeptWork, APresetLoadedOnAnotherObjectOfItsKindGivesItThePresetsEventsOnly)
{
    struct Case {
        const char* name;
        const char* fromSample;
        const char* from;  // row; null: the root
        const char* toSample;
        const char* to;
    };
    const Case cases[] = {
        {"note track", chordSample, "Strings", chordSample, "Bass"},
        {"composition's sections", "Composition - sections that change key, tempo and pace.kvp", nullptr,
         "Tempo Track - an accelerando and a ritardando.kvp", nullptr},
        {"note track of another composition", noteSample, "Flute (eighths)", chordSample, "Electric Piano"},
    };
    for (const Case& c : cases) {
        const auto rowOf = [](TAbstrMusicForm* view, const char* name) {
            QTreeWidget* tree = view->findChild<QTreeWidget*>();
            return name ? rowNamed(tree, QString::fromUtf8(name)) : tree->topLevelItem(0);
        };
        const auto parmsOf = [](TAbstrMusicForm* view, const char* name) -> TAbstrParameters* {
            std::vector<TAbstrMusicObject*> nodes;
            view->GetRootObject()->CollectObjects(nodes);
            for (TAbstrMusicObject* node : nodes)
                if (name ? node->GetName() == QString::fromUtf8(name) : !node->GetParent())
                    return node->GetParameters();
            return nullptr;
        };
        TAbstrMusicForm* from = OpenExample(c.fromSample);
        ASSERT_NE(from, nullptr) << c.name;
        ComposeByKey();
        TAbstrParameters* source = parmsOf(from, c.from);
        ASSERT_NE(source, nullptr) << c.name;
        const std::vector<std::pair<int, int>> presetEvents = eventsOf(source);
        ASSERT_FALSE(presetEvents.empty()) << c.name;
        const QString entry = rowOf(from, c.from)->text(0);
        RowCommand(from, rowOf(from, c.from), "Save Preset...", ChoosePreset());

        // The other object, in a composition of its own, composed too: its
        // events are unlike the preset's.
        TAbstrMusicForm* to = OpenExample(c.toSample);
        ASSERT_NE(to, nullptr) << c.name;
        ComposeByKey();
        TAbstrParameters* target = parmsOf(to, c.to);
        ASSERT_NE(target, nullptr) << c.name;
        ASSERT_FALSE(eventsOf(target).empty()) << c.name;
        ASSERT_NE(eventsOf(target), presetEvents) << c.name;
        RowCommand(to, rowOf(to, c.to), "Load Preset...", ChoosePreset(entry));
        EXPECT_EQ(eventsOf(target), presetEvents) << c.name;
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        CloseView(to);
        CloseView(from);
    }
}

// A MIDI file opened by File ▸ Open is imported: Save asks for a project
// file, with the project's type, and the MIDI file keeps every byte, the key
// signatures the composition does not hold among them.
TEST_F(KeptWork, CtrlSOnAnOpenedMidiFileAsksForAProjectAndNeverRewritesTheFile)
{
    const QString midi = Dir.filePath(QStringLiteral("legato.mid"));
    const QByteArray bytes(reinterpret_cast<const char*>(legatoMidi), sizeof legatoMidi);
    {
        QFile file(midi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    WatchFileDialogs();
    Answer = Name(midi, midiFilter);
    Type(Qt::Key_O, Qt::ControlModifier);
    TAbstrMusicForm* opened = ActiveView();
    ASSERT_TRUE(opened && opened != View) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* root = opened->GetRootObject();
    EXPECT_EQ(root->GetName(), QStringLiteral("legato.mid"));
    EXPECT_TRUE(opened->GetFileName().isEmpty()) << "the MIDI file is not the project's file";
    FileDialogs.clear();

    Type(Qt::Key_S, Qt::ControlModifier);  // nothing changed yet: nothing to save
    EXPECT_TRUE(FileDialogs.empty());
    ComposeByKey();
    ASSERT_TRUE(Changed(root));
    QString proposed;
    Answer = [&proposed](QFileDialog* files) {
        proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        return int(QDialog::Rejected);
    };
    Type(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.size(), 1u) << "Save asks for a name";
    EXPECT_EQ(FileDialogs[0].Filter, QLatin1String(projectFilter));
    EXPECT_EQ(FileDialogs[0].Folder, QDir(Dir.path()).canonicalPath());
    EXPECT_EQ(proposed, QStringLiteral("legato"));
    EXPECT_EQ(ReadFile(midi), bytes);
    EXPECT_TRUE(Changed(root));

    Answer = Name(Dir.filePath(QStringLiteral("legato")));
    Type(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FileDialogs.size(), 2u);
    EXPECT_EQ(ReadFile(midi), bytes);
    EXPECT_EQ(ReadFile(Dir.filePath(QStringLiteral("legato.kvp"))).left(4), QByteArray("KVPR"));
    EXPECT_EQ(opened->GetFileName(), Dir.filePath(QStringLiteral("legato.kvp")));
    EXPECT_FALSE(Changed(root));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// Two legato quarters of one key, imported and written out again by Save As
// as a MIDI file, are still two notes: at the tick where one ends and the
// next starts, the Note Off goes before the Note On.
TEST_F(KeptWork, RepeatedLegatoNotesSurviveImportAndExportNoteForNote)
{
    const QString midi = Dir.filePath(QStringLiteral("legato.mid"));
    {
        QFile file(midi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(legatoMidi), sizeof legatoMidi);
    }
    WatchFileDialogs();
    Answer = Name(midi, midiFilter);
    Type(Qt::Key_O, Qt::ControlModifier);
    TAbstrMusicForm* opened = ActiveView();
    ASSERT_TRUE(opened && opened != View) << Sink.Messages.join(" | ").toStdString();
    const std::vector<TAbstrParameters*> tracks = TracksOf(opened->GetRootObject());
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(notesOf(tracks[0]), (std::vector<Note>{{0, 240, 60}, {240, 240, 60}}));

    const QString out = Dir.filePath(QStringLiteral("out"));
    Answer = Name(out, midiFilter);
    Action("FileSaveAsItem")->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(FileDialogs.size(), 2u);
    // The tempo track with the composition's meter and key, and the note
    // track with its instrument's settings and the two notes, each ending
    // with its key pressure and Note Off.
    const unsigned char expected[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 0xF0,
        'M', 'T', 'r', 'k', 0, 0, 0, 40,
        0x00, 0xFF, 0x03, 11, 'T', 'e', 'm', 'p', 'o', ' ', 'T', 'r', 'a', 'c', 'k',
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
        0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,
        0x00, 0xFF, 0x2F, 0x00,
        'M', 'T', 'r', 'k', 0, 0, 0, 55,
        0x00, 0xFF, 0x03, 5, 'T', 'r', 'a', 'c', 'k',
        // The file sets no levels: a General MIDI player's, volume 100.
        0x00, 0xB0, 0x07, 0x64, 0x00, 0xB0, 0x0A, 0x40, 0x00, 0xB0, 0x5B, 0x00, 0x00, 0xB0, 0x5D, 0x00,
        0x00, 0x90, 0x3C, 0x64,
        0x81, 0x70, 0xA0, 0x3C, 0x40,  // 240: the first note ends
        0x00, 0x80, 0x3C, 0x64,
        0x00, 0x90, 0x3C, 0x64,        // and then the second starts
        0x81, 0x70, 0xA0, 0x3C, 0x40,
        0x00, 0x80, 0x3C, 0x64,
        0x00, 0xFF, 0x2F, 0x00,
    };
    const QByteArray written = ReadFile(out + QStringLiteral(".mid"));
    EXPECT_EQ(written.toHex(' '), QByteArray(reinterpret_cast<const char*>(expected), sizeof expected).toHex(' '));

    // Opened again, the two notes are there as they were.
    Answer = Name(out + QStringLiteral(".mid"), midiFilter);
    Type(Qt::Key_O, Qt::ControlModifier);
    TAbstrMusicForm* again = ActiveView();
    ASSERT_TRUE(again && again != opened) << Sink.Messages.join(" | ").toStdString();
    const std::vector<TAbstrParameters*> read = TracksOf(again->GetRootObject());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(notesOf(read[0]), (std::vector<Note>{{0, 240, 60}, {240, 240, 60}}));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// Played through the output port, the notes of one tick go out as the file
// track writes them: of two legato quarters of one key the first ends, its
// key pressure while it still sounds and then its Note Off, before the
// second starts; a note without length ends after it starts, so no key is
// left sounding for the stop to silence.
TEST_F(KeptWork, PlaybackEndsANoteBeforeItsKeyStartsAgainAndANoteWithoutLengthAfterItStarts)
{
    struct Heard {
        int64_t tick;  // -1: sent at once, outside the clock
        std::vector<uint8_t> bytes;
        bool operator==(const Heard& o) const { return tick == o.tick && bytes == o.bytes; }
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> events;  // the file track's events after the program change
        std::vector<Heard> heard;     // the note messages the port is sent
    };
    const Case cases[] = {
        {"two legato quarters",
         {0x00, 0x90, 0x3C, 0x64, 0x81, 0x70, 0x80, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x64, 0x81, 0x70, 0x80, 0x3C, 0x40},
         {{0, {0x90, 0x3C, 0x64}},
          {240, {0xA0, 0x3C, 0x40}}, {240, {0x80, 0x3C, 0x64}}, {240, {0x90, 0x3C, 0x64}},
          {480, {0xA0, 0x3C, 0x40}}, {480, {0x80, 0x3C, 0x64}}}},
        {"a note without length",
         {0x81, 0x70, 0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x40},
         {{240, {0x90, 0x3C, 0x64}}, {240, {0xA0, 0x3C, 0x40}}, {240, {0x80, 0x3C, 0x64}}}},
        {"a note without length where the same key ends",
         {0x00, 0x90, 0x3C, 0x64, 0x81, 0x70, 0x80, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x50, 0x00, 0x80, 0x3C, 0x40},
         {{0, {0x90, 0x3C, 0x64}},
          {240, {0xA0, 0x3C, 0x40}}, {240, {0x80, 0x3C, 0x64}},
          {240, {0x90, 0x3C, 0x50}}, {240, {0xA0, 0x3C, 0x40}}, {240, {0x80, 0x3C, 0x50}}}},
    };
    WatchFileDialogs();
    TAbstrIOController* controller = Factory->GetAudioController();
    ASSERT_NE(controller, nullptr);
    int n = 0;
    for (const Case& c : cases) {
        // Format 0 at 240 ticks to the quarter: piano on channel 1, the
        // notes, and the end of the track at 960.
        std::vector<uint8_t> track = {0x00, 0xC0, 0x00};
        track.insert(track.end(), c.events.begin(), c.events.end());
        track.insert(track.end(), {0x87, 0x40, 0xFF, 0x2F, 0x00});
        QByteArray file("MThd\0\0\0\6\0\0\0\1\0\xF0MTrk", 18);
        file += char(0);
        file += char(0);
        file += char(track.size() >> 8);
        file += char(track.size());
        file += QByteArray(reinterpret_cast<const char*>(track.data()), int(track.size()));
        const QString path = Dir.filePath(QStringLiteral("play %1.mid").arg(++n));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << c.name;
            out.write(file);
        }
        Answer = Name(path, midiFilter);
        Type(Qt::Key_O, Qt::ControlModifier);
        TAbstrMusicForm* opened = ActiveView();
        ASSERT_TRUE(opened && opened != View) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        ASSERT_EQ(TracksOf(opened->GetRootObject()).size(), 1u) << c.name;

        memoryMidi().Ports->ClearSent();
        const int stoppedBefore = Count(WM_PLAYSTOPPED);
        QTest::mouseClick(ToolButton("PlayBtn"), Qt::LeftButton);
        ASSERT_TRUE(controller->IsPlaying(opened->GetRootObject())) << c.name;
        ASSERT_TRUE(WaitFor([&] { return Count(WM_PLAYSTOPPED) > stoppedBefore; },
                            [] { memoryMidi().Midi->StepRunningSyncs(kvPlayTickTicks); }))
            << c.name;
        QCoreApplication::processEvents();
        std::vector<Heard> heard;
        for (const auto& sent : memoryMidi().Ports->SentTo(0))
            if (sent.Event.Status >= 0x80 && sent.Event.Status < 0xB0)
                heard.push_back({sent.Tick, {sent.Event.Status, sent.Event.Data1, sent.Event.Data2}});
        std::string got;
        for (const Heard& h : heard) {
            got += " " + std::to_string(h.tick) + ":";
            for (uint8_t b : h.bytes)
                got += " " + QByteArray(1, char(b)).toHex().toStdString();
        }
        EXPECT_TRUE(heard == c.heard) << c.name << ", sent:" << got;
    }
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// "Save" in the close question of a composition that has a project file of
// its own writes it there, as Save does, without asking for a name: when its
// editor closes, when the project closes and at Exit.
TEST_F(KeptWork, SaveInTheCloseQuestionOfANamedProjectSavesItInPlace)
{
    struct Case {
        const char* name;
        const char* command;
        bool ends;  // the program ends
    };
    const Case cases[] = {
        {"close-editor", "FileCloseItem", false},
        {"close-project", "CloseProject", false},
        {"exit", "ExitItem", true},
    };
    WatchFileDialogs();
    for (const Case& c : cases) {
        // A new blank composition saved under a name, then composed.
        QTest::mouseClick(ToolButton("NewCompBtn"), Qt::LeftButton);
        QCoreApplication::processEvents();
        TAbstrMusicForm* view = ActiveView();
        ASSERT_TRUE(view && view != View) << c.name;
        const QString file = Dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".kvp"));
        FileDialogs.clear();
        Answer = Name(Dir.filePath(QString::fromLatin1(c.name)));
        Action("FileSaveAsItem")->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(FileDialogs.size(), 1u) << c.name;
        ASSERT_EQ(view->GetFileName(), file) << c.name;
        const QByteArray saved = ReadFile(file);
        ASSERT_FALSE(saved.isEmpty()) << c.name;
        ComposeByKey();
        TAbstrMusicObject* root = view->GetRootObject();
        ASSERT_TRUE(Changed(root)) << c.name;
        size_t composed = 0;
        for (TAbstrParameters* track : TracksOf(root))
            composed += notesOf(track).size();
        ASSERT_GT(composed, 0u) << c.name;
        const QString question = CloseQuestion(root);

        FileDialogs.clear();
        Answer = nullptr;
        Sink.Questions.clear();
        Sink.Answer = 1;  // "Save"
        Action(c.command)->trigger();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Sink.Answer = 2;
        EXPECT_EQ(Sink.Questions, QStringList{question}) << c.name;
        EXPECT_TRUE(FileDialogs.empty()) << c.name << ": a named project is saved where it is";
        // Each note is a record of 20 bytes in its track's block.
        EXPECT_GE(ReadFile(file).size(), saved.size() + 20 * qsizetype(composed)) << c.name;
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        if (c.ends) {
            EXPECT_FALSE(Form->isVisible()) << c.name;
            Form.reset();
        } else {
            const std::vector<TAbstrMusicForm*> views = Views();
            EXPECT_EQ(std::find(views.begin(), views.end(), view), views.end()) << c.name;
        }
    }
}

}  // namespace
