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
#include "programfixture.h"

#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QSlider>

#include "blockbytes.h"

namespace {

const char* const bandTemplate = "Band - Drums, Bass, Keyboard and Lead.kvp";
const char* const noteSample = "Note Tracks - eighths, quarters and halves in three ranges.kvp";
const char* const projectFilter = "Korvane Project (*.kvp)";
const char* const midiFilter = "MIDI File (*.mid)";

class KeptWork : public LostWork {
protected:
    void SetUp() override
    {
        // The user's documents folder, private to the test: the folder the
        // system's user directories name.
        ASSERT_TRUE(Config.isValid());
        Documents = Config.filePath(QStringLiteral("Documents"));
        ASSERT_TRUE(QDir().mkpath(Documents));
        QFile dirs(Config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + Documents.toUtf8() + "\"\n");
        dirs.close();
        Documents = QDir(Documents).canonicalPath();
        PreviousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
        LostWork::SetUp();
    }
    void TearDown() override
    {
        LostWork::TearDown();
        if (PreviousConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", PreviousConfig);
    }

    TAbstrMusicForm* ActiveView()
    {
        QMdiSubWindow* active = Form->ClientArea()->activeSubWindow();
        return active ? qobject_cast<TAbstrMusicForm*>(active->widget()) : nullptr;
    }
    // A key typed in the active view's tree; the main window's shortcuts
    // answer it as they answer the user.
    void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The offscreen platform leaves a closed dialog the active window;
        // a window system gives the main window its activation back.
        QApplication::setActiveWindow(Form.get());
        TAbstrMusicForm* view = ActiveView();
        ASSERT_NE(view, nullptr);
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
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
    QAction* UndoItem()
    {
        for (QAction* item : Form->findChild<QMenu*>(QStringLiteral("EditMenu"))->actions())
            if (item->text() == QLatin1String("Undo"))
                return item;
        return nullptr;
    }

    QTemporaryDir Config;
    QString Documents;
    QByteArray PreviousConfig;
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
    EXPECT_EQ(root->GetName(), QString::fromUtf8(bandTemplate));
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
    QAction* item = nullptr;
    for (QAction* a : Form->findChild<QMenu*>(QStringLiteral("ExampleProjects"))->actions())
        if (a->text() == QString::fromUtf8(noteSample))
            item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = ActiveView();
    ASSERT_NE(opened, View) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(opened->GetRootObject()->GetName(), QString::fromUtf8(noteSample));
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
    QAction* item = nullptr;
    for (QAction* a : Form->findChild<QMenu*>(QStringLiteral("ExampleProjects"))->actions())
        if (a->text() == QLatin1String("Composition - sections that change key, tempo and pace.kvp"))
            item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = ActiveView();
    ASSERT_NE(opened, View);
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

}  // namespace
