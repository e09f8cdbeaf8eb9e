// Opening and saving through the factory: the filer by extension, the new
// root with its view and name, the open and save dialogs, failures that
// leave no tree and no half-written file, and project templates.
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "absmusicform.h"
#include "filerworld.h"
#include "filesizelimit.h"
#include "kvwindowmessages.h"
#include "musiccontainer.h"
#include "newobfrm.h"
#include "specialfiles.h"

namespace {

// The main form: records the messages posted to it.
class MessageRecorder : public QObject {
public:
    QList<int> Messages;
    bool event(QEvent* e) override
    {
        Messages << int(e->type());
        return true;
    }
};

class OpenSaveTest : public FilerTest {
protected:
    void SetUp() override
    {
        FilerTest::SetUp();
        kvSetMainForm(&MainForm);
    }
    void TearDown() override
    {
        kvSetMainForm(nullptr);
        FilerTest::TearDown();
    }
    // A composition with a view, a leaf and a box holding a leaf.
    TAbstrMusicObject* Song()
    {
        TAbstrMusicObject* root = Factory->CreateComponent(kComp, nullptr, false);
        root->SetName(QStringLiteral("Song"));
        root->GetParameters()->SetAttributeValue(QStringLiteral("Block"), QByteArray("settings"));
        Node(kLeaf, QStringLiteral("Lead"), root, "lead");
        TAbstrMusicObject* box = Node(kBox, QStringLiteral("Box"), root);
        Node(kLeaf, QStringLiteral("Inner"), box, "inner");
        return root;
    }
    QByteArray ViewState(TAbstrMusicObject* root)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* view = dynamic_cast<TAbstrMusicForm*>(w))
                if (view->GetRootObject() == root)
                    return view->property("loadedState").toByteArray();
        return "no view";
    }
    MessageRecorder MainForm;
};

TEST_F(OpenSaveTest, AProjectSavedAndOpenedComesBackWithItsNameAndViewState)
{
    TAbstrMusicObject* song = Song();
    const QString path = Path(QStringLiteral("song.kvp"));
    Factory->Save(path, song);
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    EXPECT_EQ(song->GetName(), QStringLiteral("song.kvp"));
    EXPECT_EQ(song->GetFileName(), path);
    // Closed before its file is opened again: the file of an open
    // composition only brings that composition forward.
    delete song;

    MainForm.Messages.clear();
    TAbstrMusicObject* root = Factory->OpenFile(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(Describe(root), QStringLiteral("song.kvp[COMP]{settings}(Lead[LEAF]{lead}, Box[CONT](Inner[LEAF]{inner}))"));
    EXPECT_EQ(root->GetFileName(), path);
    EXPECT_EQ(ViewState(root), QByteArray("VIEW0"));
    QCoreApplication::sendPostedEvents(&MainForm);
    EXPECT_TRUE(MainForm.Messages.contains(WM_PROJECTOPENED));
}

TEST_F(OpenSaveTest, TheReaderIsPickedByTheLastFourCharacters)
{
    const QString project = Path(QStringLiteral("p.kvp"));
    Factory->Save(project, Song());
    const QByteArray midi = Hex("'MThd' 00000006 0001 0002 00F0 'MTrk' 00000004 00FF2F00"
                                "'MTrk' 0000000C 00903C64 81703C00 00FF2F00");
    struct Case {
        const char* name;
        const char* extension;
        bool opens;
    };
    const Case cases[] = {
        {"mid", ".mid", true}, {"MID", ".MID", true},  {"kvp", ".kvp", true},
        {"KvP", ".KvP", true}, {"midi", ".midi", false}, {"none", "", false},
    };
    for (const Case& c : cases) {
        const QString path = Path(QStringLiteral("file") + QString::fromLatin1(c.extension));
        const bool isMidi = QString::fromLatin1(c.extension).startsWith(QLatin1String(".mid"), Qt::CaseInsensitive);
        ASSERT_TRUE(WriteFile(path, isMidi ? midi : ReadFile(project)));
        Sink.Messages.clear();
        TAbstrMusicObject* root = Factory->OpenFile(path);
        EXPECT_EQ(root != nullptr, c.opens) << c.name;
        // A name no reader takes is said, with the path.
        EXPECT_EQ(Sink.Messages, c.opens ? QStringList()
                                         : QStringList{QStringLiteral("File Read Error...\n") + path +
                                                       QStringLiteral(": the extension picks the reader (.kvp or .mid)")})
            << c.name;
        // What the caller names in its list of recent files.
        EXPECT_EQ(Factory->GetOpenedFileName(), root ? path : QString()) << c.name;
        if (root) {
            EXPECT_EQ(root->GetName(), QStringLiteral("file") + QString::fromLatin1(c.extension)) << c.name;
            // An imported MIDI file is not the project's file: Save asks.
            EXPECT_EQ(root->GetFileName(), isMidi ? QString() : path) << c.name;
            EXPECT_NE(ViewState(root), QByteArray("no view")) << c.name << ": a view is open";
        }
    }
    Sink.Messages.clear();
    EXPECT_EQ(Factory->OpenFile(QStringLiteral("a")), nullptr);
    EXPECT_EQ(Sink.Messages.size(), 1);
}

TEST_F(OpenSaveTest, ADamagedOrMissingProjectOpensNothing)
{
    const QString path = Path(QStringLiteral("bad.kvp"));
    // The reason the reader found follows on the line after the fixed text.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"missing", QByteArray(), "No such file or directory"},
        {"empty", QByteArray(""), "Not Korvane Project File..."},
        {"wrong magic", Hex("'KVPX' 08000000"), "Not Korvane Project File..."},
        {"inflated size", Hex("'KVPR' 18000000 'CNTR' 00010000 'OBJT' 00000000"),
         "Damaged project file: a 'CNTR' record of 256 bytes runs past the end of the file at offset 8"},
        {"state block throws",
         Hex("'KVPR' 40000000 'CNTR' 30000000 'DATA' 05000000 01000000 00 'OBJT' 08000000 'DATA' 00000000"
             "'LEAF' 0B000000 'DATA' 03000000 'BAD'"),
         "the state block of a 'LEAF' object cannot be read"},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(WriteFile(path, c.bytes));
        }
        Sink.Messages.clear();
        EXPECT_EQ(Factory->OpenFile(path), nullptr) << c.name;
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("File Read Error...")}) << c.name;
        ASSERT_EQ(Reasons().size(), 1) << c.name;
        EXPECT_TRUE(Reasons()[0].contains(QString::fromLatin1(c.reason))) << c.name << ": " << qPrintable(Reasons()[0]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Live(kComp), 0) << c.name;
        EXPECT_EQ(Live(kLeaf), 0) << c.name;
        EXPECT_EQ(ViewState(nullptr), QByteArray("no view")) << c.name;
    }
}

// A disk that fills up while a file is written (here a limit on the size of
// the files the test writes): the old file stays whole, and the reason the
// system gave follows the fixed text. Each new file is larger than the limit
// and smaller than the 16 KiB a file buffers before it writes.
TEST_F(OpenSaveTest, ASaveThatRunsOutOfSpaceKeepsTheOldFileAndSaysWhy)
{
    TAbstrMusicObject* song = Song();
    TAbstrMusicObject* track = Factory->CreateComponent(kTrack, song, false);
    ASSERT_TRUE(track);
    std::vector<MidiNote> notes;
    for (int i = 0; i < 400; ++i)
        notes.push_back({uint32_t(120 * i), 100, 0, uint8_t(40 + i % 40), 100, 100});
    TMidiNoteVector pointers;
    for (MidiNote& n : notes)
        pointers.push_back(&n);
    track->GetParameters()->MidiToData(pointers);
    struct Case {
        const char* name;
        const char* file;
        const char* also;  // the other file a Csound export writes
    };
    const Case cases[] = {
        {"project", "full.kvp", nullptr},
        {"MIDI file", "full.mid", nullptr},
        {"Csound score", "full.sco", "full.orc"},
    };
    const int limit = 4096;
    for (const Case& c : cases) {
        const QString path = Path(QString::fromLatin1(c.file));
        const QString other = c.also ? Path(QString::fromLatin1(c.also)) : QString();
        ASSERT_TRUE(WriteFile(path, "old"));
        if (c.also) {
            ASSERT_TRUE(WriteFile(other, "old"));
        }
        Sink.Messages.clear();
        {
            FileSizeLimit full(limit);
            ASSERT_TRUE(full.IsSet());
            Factory->Save(path, song);
        }
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")}) << c.name;
        EXPECT_EQ(Reasons().value(0), path + QStringLiteral(": File too large")) << c.name;
        EXPECT_EQ(ReadFile(path), QByteArray("old")) << c.name;
        if (c.also) {
            EXPECT_EQ(ReadFile(other), QByteArray("old")) << c.name;
        }
        // Without the limit the file is written, and is larger than it.
        Sink.Messages.clear();
        Factory->Save(path, song);
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        EXPECT_GT(ReadFile(path).size(), limit) << c.name;
    }
    EXPECT_TRUE(QDir(Temp.path()).entryList({QStringLiteral("full.*.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OpenSaveTest, SavingPicksTheWriterByTheExtensionWithoutRegardToCase)
{
    TAbstrMusicObject* song = Song();
    struct Case {
        const char* file;
        const char* start;  // the written file's first bytes, null for none
    };
    const Case cases[] = {
        {"b.KVP", "KVPR"}, {"b.Mid", "MThd"}, {"c.MID", "MThd"}, {"a.kvp", "KVPR"},
        {"a.mid", "MThd"}, {"a.sco", ";"},    {"b.txt", nullptr}, {"noextension", nullptr},
    };
    for (const Case& c : cases) {
        Sink.Messages.clear();
        const QString path = Path(QString::fromLatin1(c.file));
        Factory->Save(path, song);
        EXPECT_EQ(QFile::exists(path), c.start != nullptr) << c.file;
        if (c.start) {
            EXPECT_TRUE(ReadFile(path).startsWith(c.start)) << c.file;
        }
        // An unknown extension is reported: nothing was saved.
        EXPECT_EQ(Sink.Messages.isEmpty(), c.start != nullptr) << c.file;
    }
    // Only a project save names the root: the last one.
    EXPECT_EQ(song->GetName(), QStringLiteral("a.kvp"));
    Sink.Messages.clear();
    Factory->Save(QString(), song);
    EXPECT_TRUE(Sink.Messages.isEmpty());
}

TEST_F(OpenSaveTest, AFailedProjectSaveKeepsTheOldFileAndTheRootsName)
{
    TAbstrMusicObject* song = Song();
    const QString path = Path(QStringLiteral("keep.kvp"));
    Factory->Save(path, song);
    const QByteArray before = ReadFile(path);
    ASSERT_FALSE(before.isEmpty());

    Node(kLeaf, QStringLiteral("Broken"), song, "THROW");
    for (const QString& target : {path, Path(QStringLiteral("other.kvp")), Path(QStringLiteral("no/folder/x.kvp"))}) {
        Sink.Messages.clear();
        Factory->Save(target, song);
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")}) << qPrintable(target);
        ASSERT_EQ(Reasons().size(), 1);
        EXPECT_FALSE(Reasons()[0].isEmpty()) << qPrintable(target);
        EXPECT_EQ(song->GetName(), QStringLiteral("keep.kvp"));
        EXPECT_EQ(song->GetFileName(), path);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("other.kvp"))));
    EXPECT_TRUE(QDir(Temp.path()).entryList({QStringLiteral("*.kvp.*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file is left behind";
}

TEST_F(OpenSaveTest, SaveAsProposesTheNameWithoutItsExtensionAndAddsTheChosenFiltersOne)
{
    TAbstrMusicObject* song = Song();
    song->SetName(QStringLiteral("Piece.mid"));
    song->SetFileName(Path(QStringLiteral("Piece.mid")));
    QString proposed, filter;
    Sink.Script = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        filter = files->selectedNameFilter();
        files->selectNameFilter(QStringLiteral("Korvane Project (*.kvp)"));
        files->selectFile(Path(QStringLiteral("Piece")));
        return int(QDialog::Accepted);
    };
    Factory->SaveAs(song);
    EXPECT_EQ(proposed, QStringLiteral("Piece"));
    EXPECT_EQ(filter, QStringLiteral("MIDI File (*.mid)"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("Piece.kvp"))));
    EXPECT_EQ(song->GetName(), QStringLiteral("Piece.kvp"));

    // Cancelled: nothing is saved.
    Sink.Script = [](QDialog*) { return int(QDialog::Rejected); };
    song->SetName(QStringLiteral("Other.kvp"));
    Factory->SaveAs(song);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Other.kvp"))));
}

// An imported SONG.MID (named after its file, with no project file) is
// proposed as the project "SONG": Save As accepted as proposed must not
// write a MIDI export over the file it came from.
TEST_F(OpenSaveTest, SaveAsOfAnImportNamedInCapitalsProposesTheProject)
{
    TAbstrMusicObject* song = Song();
    song->SetName(QStringLiteral("SONG.MID"));
    QString proposed, filter;
    Sink.Script = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        filter = files->selectedNameFilter();
        return int(QDialog::Rejected);
    };
    Factory->SaveAs(song);
    EXPECT_EQ(proposed, QStringLiteral("SONG"));
    EXPECT_EQ(filter, QStringLiteral("Korvane Project (*.kvp)"));
}

// A name typed with its extension in capitals is saved through the dialog
// as in lower case: the extension picks the writer, whatever the filter.
TEST_F(OpenSaveTest, SaveAsTakesAnExtensionTypedInCapitals)
{
    struct Case {
        const char* typed;
        const char* filter;
        const char* start;  // the written file's first bytes
        const char* name;   // the root's name afterwards
    };
    const Case cases[] = {
        {"name.MID", "Korvane Project (*.kvp)", "MThd", "Song"},
        {"NAME.KVP", "MIDI File (*.mid)", "KVPR", "NAME.KVP"},
        {"Other.Kvp", "Korvane Project (*.kvp)", "KVPR", "Other.Kvp"},
    };
    for (const Case& c : cases) {
        TAbstrMusicObject* song = Song();
        const QString path = Path(QString::fromLatin1(c.typed));
        Sink.Script = [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->selectNameFilter(QString::fromLatin1(c.filter));
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
        Sink.Messages.clear();
        Factory->SaveAs(song);
        EXPECT_FALSE(Headlines().contains(QStringLiteral("Unable to save...."))) << c.typed << ": "
                                                                                 << qPrintable(Reasons().join(QLatin1Char('|')));
        EXPECT_TRUE(ReadFile(path).startsWith(c.start)) << c.typed;
        EXPECT_EQ(song->GetName(), QString::fromLatin1(c.name)) << c.typed;
        // Nothing else was written beside it.
        EXPECT_FALSE(QFile::exists(path.toLower())) << c.typed;
        QFile::remove(path);
    }
}

// A name typed with its extension in any case names every file the save
// writes, a score's orchestra taking its extension in the score's case:
// the replace question names the files there under those names, and a file
// of the same name in other letters stays as it was.
TEST_F(OpenSaveTest, SaveAsWritesAndAsksByTheNamesAsTyped)
{
    struct Case {
        const char* typed;
        QStringList written;
        QStringList others;  // the same names in other letters
        const char* start;   // the first bytes of the file typed
        const char* question;
    };
    const Case cases[] = {
        {"KEEP.SCO", {"KEEP.SCO", "KEEP.ORC"}, {"KEEP.sco", "KEEP.orc"}, ";\n; Csound score",
         "KEEP.SCO and KEEP.ORC already exist.\nDo you want to replace them?"},
        {"Keep.Sco", {"Keep.Sco", "Keep.Orc"}, {"Keep.sco", "Keep.ORC"}, ";\n; Csound score",
         "Keep.Sco and Keep.Orc already exist.\nDo you want to replace them?"},
        {"KEEP.MID", {"KEEP.MID"}, {"KEEP.mid"}, "MThd", "KEEP.MID already exists.\nDo you want to replace it?"},
        {"KEEP.KVP", {"KEEP.KVP"}, {"KEEP.kvp"}, "KVPR", "KEEP.KVP already exists.\nDo you want to replace it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const QString& name : c.written + c.others)
            ASSERT_TRUE(WriteFile(Path(name), "the user's own " + name.toLatin1()));
        TAbstrMusicObject* song = Song();
        Sink.Script = [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->selectNameFilter(QStringLiteral("Korvane Project (*.kvp)"));
            files->selectFile(Path(QString::fromLatin1(c.typed)));
            return int(QDialog::Accepted);
        };
        Sink.Messages.clear();
        Sink.Questions.clear();
        Sink.Answer = 0;  // "Yes"
        Factory->SaveAs(song);
        EXPECT_EQ(Sink.Questions, QStringList{QString::fromLatin1(c.question)});
        EXPECT_TRUE(ReadFile(Path(QString::fromLatin1(c.typed))).startsWith(c.start));
        for (const QString& name : c.written)
            EXPECT_FALSE(ReadFile(Path(name)).startsWith("the user's own")) << qPrintable(name);
        for (const QString& name : c.others)
            EXPECT_EQ(ReadFile(Path(name)), "the user's own " + name.toLatin1()) << qPrintable(name);
        EXPECT_FALSE(Headlines().contains(QStringLiteral("Unable to save....")))
            << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        EXPECT_EQ(QDir(Temp.path()).entryList(QDir::Files).size(), c.written.size() + c.others.size())
            << qPrintable(QDir(Temp.path()).entryList(QDir::Files).join(QLatin1Char(' ')));
        for (const QString& name : QDir(Temp.path()).entryList(QDir::Files))
            QFile::remove(Path(name));
    }
}

// A name typed without extension gets the chosen filter's one; the dialog
// asked only about the name as typed, so a file the full name gives is asked
// about before it is replaced, and "No" goes back to the dialog.
TEST_F(OpenSaveTest, SaveAsAsksBeforeReplacingTheFileATypedNameGivesWithItsExtension)
{
    TAbstrMusicObject* song = Song();
    const QString path = Path(QStringLiteral("Piece.kvp"));
    ASSERT_TRUE(WriteFile(path, "the old project"));
    const QString question = QStringLiteral("Piece.kvp already exists.\nDo you want to replace it?");
    struct Case {
        const char* name;
        int answer;  // index of "Yes", "No"; -1 dismissed
        bool replaced;
        int dialogs;
    };
    const Case cases[] = {
        {"No: back to the dialog, which is cancelled", 1, false, 2},
        {"dismissed counts as No", -1, false, 2},
        {"Yes replaces it", 0, true, 1},
    };
    for (const Case& c : cases) {
        int shown = 0;
        Sink.Script = [&](QDialog* dialog) {
            if (++shown > 1)
                return int(QDialog::Rejected);
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->selectNameFilter(QStringLiteral("Korvane Project (*.kvp)"));
            files->selectFile(Path(QStringLiteral("Piece")));
            return int(QDialog::Accepted);
        };
        Sink.Questions.clear();
        Sink.Answer = c.answer;
        Factory->SaveAs(song);
        EXPECT_EQ(Sink.Questions, QStringList{question}) << c.name;
        EXPECT_EQ(shown, c.dialogs) << c.name;
        EXPECT_EQ(ReadFile(path) != QByteArray("the old project"), c.replaced) << c.name;
    }

    // A new name is not asked about.
    Sink.Questions.clear();
    Sink.Script = [&](QDialog* dialog) {
        qobject_cast<QFileDialog*>(dialog)->selectFile(Path(QStringLiteral("Fresh")));
        return int(QDialog::Accepted);
    };
    Factory->SaveAs(song);
    EXPECT_TRUE(Sink.Questions.isEmpty());
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("Fresh.kvp"))));
}

TEST_F(OpenSaveTest, OpenFromDialogReadsByWhatTheFileIsElseByTheChosenFilter)
{
    Factory->Save(Path(QStringLiteral("Piece.kvp")), Song());
    const QByteArray tune = Hex("'MThd' 00000006 0000 0001 00F0 'MTrk' 0000000C 00903C64 81703C00 00FF2F00");
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("Tune.mid")), tune));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("Tune.bin")), tune));
    struct Case {
        const char* file;
        const char* filter;
        const char* name;  // of the opened root, or "" for none
    };
    const Case cases[] = {
        {"Piece", "Korvane Project (*.kvp)", "Piece.kvp"},
        {"Tune", "MIDI File (*.mid)", "Tune.mid"},
        {"Tune.mid", "MIDI File (*.mid)", "Tune.mid"},
        // What the file is decides over the filter the dialog was left on.
        {"Tune.mid", "Korvane Project (*.kvp)", "Tune.mid"},
        {"Tune.bin", "Korvane Project (*.kvp)", "Tune.bin"},
        {"Piece.kvp", "MIDI File (*.mid)", "Piece.kvp"},
        {"Missing", "Korvane Project (*.kvp)", ""},
    };
    for (const Case& c : cases) {
        Sink.Script = [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->selectNameFilter(QString::fromLatin1(c.filter));
            files->selectFile(Path(QString::fromLatin1(c.file)));
            return int(QDialog::Accepted);
        };
        Sink.Messages.clear();
        TAbstrMusicObject* root = Factory->OpenFromDialog();
        EXPECT_EQ(root ? root->GetName() : QString(), QString::fromLatin1(c.name)) << c.file;
        EXPECT_EQ(Sink.Messages.isEmpty(), root != nullptr) << c.file;
        // The file read, with the extension the filter added, also for an
        // imported MIDI file, whose composition has no file of its own.
        EXPECT_EQ(Factory->GetOpenedFileName(), root ? Path(QString::fromLatin1(c.name)) : QString()) << c.file;
    }
    Sink.Script = [](QDialog*) { return int(QDialog::Rejected); };
    EXPECT_EQ(Factory->OpenFromDialog(), nullptr);
    EXPECT_TRUE(Factory->GetOpenedFileName().isEmpty()) << "a cancelled dialog opened nothing";
}

TEST_F(OpenSaveTest, TemplatesAreReadIntoTheTreeAndAFailedOneLeavesItAsItWas)
{
    TAbstrMusicObject* source = Factory->CreateComponent(kComp, nullptr, false);
    source->SetName(QStringLiteral("Template"));
    Node(kLeaf, QStringLiteral("T1"), source, "t1");
    TAbstrMusicObject* T2 = Node(kLeaf, QStringLiteral("T2"), source);
    const QString good = Path(QStringLiteral("Intro.kvp"));
    Factory->Save(good, source);
    // A template whose second leaf's state block throws when it is read,
    // after the first leaf has gone into the tree.
    T2->GetParameters()->SetAttributeValue(QStringLiteral("Block"), QByteArray("BAD block"));
    const QString bad = Path(QStringLiteral("Bad.kvp"));
    Factory->Save(bad, source);

    // Into a container of an existing tree, through the components dialog.
    TAbstrMusicObject* song = Song();
    auto* box = static_cast<TMusicContainer*>(static_cast<TMusicContainer*>(song)->GetChild(1));
    Sink.Script = [&](QDialog*) { return int(TNewObjectForm::mrTemplateChosen); };
    Factory->GetNewObjectForm()->TemplatePath = good;
    EXPECT_EQ(Factory->NewComponent(box), box);
    EXPECT_EQ(Describe(box), QStringLiteral("Intro.kvp[CONT](Inner[LEAF]{inner}, T1[LEAF]{t1}, T2[LEAF])"));

    Sink.Messages.clear();
    const QString before = Describe(song);
    Factory->GetNewObjectForm()->TemplatePath = bad;
    EXPECT_EQ(Factory->NewComponent(box), nullptr);
    EXPECT_EQ(Headlines(), QStringList{QStringLiteral("File Read Error...")});
    EXPECT_TRUE(Reasons().value(0).contains(QLatin1String("the state block of a 'LEAF' object cannot be read")))
        << qPrintable(Reasons().value(0));
    EXPECT_EQ(Describe(song), before) << "the box keeps what it had and its name";

    // Before a leaf a new container receives it; a failed read takes that away.
    TAbstrMusicObject* lead = static_cast<TMusicContainer*>(song)->GetChild(0);
    EXPECT_EQ(Factory->NewComponent(lead), nullptr);
    EXPECT_EQ(Describe(song), before);
    Factory->GetNewObjectForm()->TemplatePath = good;
    TAbstrMusicObject* made = Factory->NewComponent(lead);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetParent(), song);
    EXPECT_EQ(static_cast<TMusicContainer*>(song)->GetChild(0), made);

    // A new root gets the template as a composition of its own.
    // It is new and untitled: it keeps the name a new composition has.
    TAbstrMusicObject* fresh = Factory->CreateComponent(kComp, nullptr, false);
    ASSERT_TRUE(fresh);
    const QString untitled = fresh->GetName();
    ASSERT_FALSE(untitled.isEmpty());
    TAbstrMusicObject* root = Factory->ReadTemplate(fresh, good);
    ASSERT_TRUE(root);
    EXPECT_EQ(Describe(root), untitled + QStringLiteral("[COMP](T1[LEAF]{t1}, T2[LEAF])"));
    EXPECT_TRUE(root->GetFileName().isEmpty()) << "new and untitled: a save never goes to the template";
    Sink.Messages.clear();
    const int compositions = Live(kComp);
    EXPECT_EQ(Factory->ReadTemplate(Factory->CreateComponent(kComp, nullptr, false), bad), nullptr);
    EXPECT_EQ(Live(kComp), compositions) << "the new root of a failed template is gone";
}

TEST_F(OpenSaveTest, WithoutViewsNothingIsShownAndNothingRestored)
{
    const QString path = Path(QStringLiteral("song.kvp"));
    {
        // Closed once saved, so that its file is read again.
        std::unique_ptr<TAbstrMusicObject> song(Song());
        Factory->Save(path, song.get());
    }
    KV_SetWithoutViews(1);
    std::unique_ptr<TAbstrMusicObject> root(Factory->OpenFile(path));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->HasViews());
    EXPECT_EQ(Describe(root.get()), QStringLiteral("song.kvp[COMP]{settings}(Lead[LEAF]{lead}, Box[CONT](Inner[LEAF]{inner}))"));
    std::unique_ptr<TAbstrMusicObject> fresh(Factory->NewComposition());
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->HasViews());
}

}  // namespace

// A path that is no regular file (a device, a named pipe, a folder, a link
// that loops or leads to one of them) opens nothing, at once, with one
// message naming the path and what it is; by its name or through the open
// dialog, which looks at a file's first bytes before it picks the reader.
TEST_F(OpenSaveTest, APathThatIsNoRegularFileOpensNothingAndSaysWhatItIs)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", "dir.kvp", [](const QString& p) { return QDir().mkdir(p); }, "not a regular file (a folder)"},
        {"a link that loops", "loop.mid", MakeLoopingLink, "Too many levels of symbolic links"},
        {"a named pipe", "pipe.kvp", MakeFifo, "not a regular file (a named pipe)"},
        {"a named pipe named as MIDI", "pipe.mid", MakeFifo, "not a regular file (a named pipe)"},
        {"the zero device through a link", "zero.kvp",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/zero"), p); },
         "not a regular file (a character device)"},
        {"the random device through a link", "random.mid",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/urandom"), p); },
         "not a regular file (a character device)"},
        {"a 2 GB sparse file", "big.kvp", [](const QString& p) { return MakeSparseFile(p, qint64(1) << 31); },
         "too large"},
    };
    for (bool dialog : {false, true}) {
        for (const Case& c : cases) {
            const QString path = Path(QString::fromLatin1(c.file));
            if (!dialog) {
                ASSERT_TRUE(c.make(path)) << c.name;
            } else if (QFileInfo(path).isDir()) {
                continue;  // the dialog goes into a folder, it does not hand it over
            }
            Sink.Script = [&](QDialog* shown) {
                qobject_cast<QFileDialog*>(shown)->selectFile(path);
                return int(QDialog::Accepted);
            };
            Sink.Messages.clear();
            EXPECT_EQ(dialog ? Factory->OpenFromDialog() : Factory->OpenFile(path), nullptr) << c.name;
            EXPECT_EQ(Headlines(), QStringList{QStringLiteral("File Read Error...")}) << c.name << dialog;
            EXPECT_TRUE(Reasons().value(0).startsWith(path + QStringLiteral(": ") + QString::fromLatin1(c.reason)))
                << c.name << ": " << qPrintable(Reasons().value(0));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(Live(kComp), 0) << c.name;
        }
    }
}

// Every writer refuses what is no regular file and leaves it as it was:
// the node, where a link leads, and no file beside it. Device nodes are made
// in the test's folder where the rights allow it.
TEST_F(OpenSaveTest, ASaveOntoWhatIsNoRegularFileIsRefusedAndLeavesItAsItWas)
{
    TAbstrMusicObject* song = Song();
    const QString nameBefore = song->GetName();
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* reason;
        bool device;  // skipped without the rights to make one
    };
    const Case cases[] = {
        {"a null device", [](const QString& p) { return MakeCharDevice(p, 1, 3); },
         "not a regular file (a character device)", true},
        {"a link to a full device",
         [](const QString& p) { return MakeCharDevice(p + QStringLiteral(".node"), 1, 7) &&
                                       MakeLink(p + QStringLiteral(".node"), p); },
         "not a regular file (a character device)", true},
        {"a named pipe", MakeFifo, "not a regular file (a named pipe)", false},
        {"a link to a named pipe",
         [](const QString& p) { return MakeFifo(p + QStringLiteral(".node")) && MakeLink(p + QStringLiteral(".node"), p); },
         "not a regular file (a named pipe)", false},
        {"a link that loops", MakeLoopingLink, "Too many levels of symbolic links", false},
    };
    int count = 0;
    for (const char* extension : {".kvp", ".mid", ".sco"}) {
        for (const Case& c : cases) {
            const QString path = Path(QStringLiteral("out%1").arg(++count) + QLatin1String(extension));
            const QString node = path + QStringLiteral(".node");
            if (!c.make(path)) {
                ASSERT_TRUE(c.device) << c.name;
                std::printf("skipped \"%s\": no rights to make a device node here\n", c.name);
                continue;
            }
            const NodeState before = NodeOf(path);
            const NodeState nodeBefore = NodeOf(node);
            const QStringList entries = QDir(Temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
            Sink.Messages.clear();
            Factory->Save(path, song);
            EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")}) << c.name << extension;
            EXPECT_EQ(Reasons().value(0), path + QStringLiteral(": ") + QString::fromLatin1(c.reason))
                << c.name << extension;
            EXPECT_TRUE(NodeOf(path) == before) << c.name << extension;
            EXPECT_TRUE(NodeOf(node) == nodeBefore) << c.name << extension;
            EXPECT_EQ(QDir(Temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), entries)
                << c.name << extension;
            EXPECT_EQ(song->GetName(), nameBefore) << c.name << extension;
        }
    }
}

// A link to a regular file stays a link; the file it leads to gets the new
// bytes, in every format.
TEST_F(OpenSaveTest, ASaveThroughALinkKeepsTheLinkAndReplacesItsFile)
{
    TAbstrMusicObject* song = Song();
    ASSERT_TRUE(QDir(Temp.path()).mkdir(QStringLiteral("kept")));
    for (const char* extension : {".kvp", ".mid", ".sco"}) {
        const QString target = Path(QStringLiteral("kept/song") + QLatin1String(extension));
        const QString link = Path(QStringLiteral("song") + QLatin1String(extension));
        ASSERT_TRUE(WriteFile(target, "old"));
        ASSERT_TRUE(MakeLink(QStringLiteral("kept/song") + QLatin1String(extension), link));
        const NodeState before = NodeOf(link);
        Sink.Messages.clear();
        Factory->Save(link, song);
        EXPECT_TRUE(Sink.Messages.isEmpty()) << extension << ": " << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        EXPECT_TRUE(NodeOf(link) == before) << extension;
        EXPECT_NE(ReadFile(target), QByteArray("old")) << extension;
        EXPECT_GT(ReadFile(target).size(), 8) << extension;
    }
}
