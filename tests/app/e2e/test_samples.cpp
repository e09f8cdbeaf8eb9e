// The sample projects and templates the build copies beside the program, in
// the program with the real libraries: the Examples menu lists every sample
// of the source tree, each opens from its item, composes with the real
// engine without a message and leaves notes in every note track, and not
// all tracks play alike; File ▸ New with a template double-clicked on the
// "Templates" page makes a new composition of the template's tracks; every
// kind the program's modules register is in at least one sample.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QDir>

#include "factory.h"
#include "typeid.h"

namespace {

QStringList sourceFiles(const char* folder)
{
    return QDir(QStringLiteral(KV_SOURCE_DIR "/samples/") + QLatin1String(folder))
        .entryList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
}

class Samples : public Program {
protected:
    // The view that `open` brought up, which must be the active one.
    TAbstrMusicForm* ViewOpenedBy(const std::function<void()>& open)
    {
        const std::vector<TAbstrMusicForm*> before = Views();
        open();
        QCoreApplication::processEvents();
        TAbstrMusicForm* opened = nullptr;
        for (TAbstrMusicForm* view : Views())
            if (std::find(before.begin(), before.end(), view) == before.end())
                opened = view;
        if (opened) {
            QMdiSubWindow* active = Form->ClientArea()->activeSubWindow();
            EXPECT_EQ(active ? active->widget() : nullptr, opened);
        }
        return opened;
    }
};

}  // namespace

TEST_F(Samples, EveryExampleOpensFromItsItemComposesAndFillsEveryNoteTrack)
{
    const QStringList samples = sourceFiles("Sample Projects");
    ASSERT_FALSE(samples.isEmpty());
    auto* examples = Form->findChild<QMenu*>(QStringLiteral("ExampleProjects"));
    ASSERT_NE(examples, nullptr);
    QStringList captions;
    for (QAction* item : examples->actions())
        captions << item->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(captions, samples);

    for (QAction* item : examples->actions()) {
        const std::string name = item->text().toStdString();
        TAbstrMusicForm* view = ViewOpenedBy([&] { item->trigger(); });
        ASSERT_NE(view, nullptr) << name << ": " << Sink.Messages.join(" | ").toStdString();
        TAbstrMusicObject* root = view->GetRootObject();
        ASSERT_NE(root, nullptr) << name;
        const std::vector<TAbstrParameters*> tracks = TracksOf(root);
        ASSERT_GE(tracks.size(), 2u) << name;
        for (TAbstrParameters* track : tracks)
            EXPECT_TRUE(notesOf(track).empty()) << name << ": a sample is stored uncomposed";

        ComposeFromMenu();
        std::set<std::vector<int>> lines;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const std::vector<Note> notes = notesOf(tracks[t]);
            EXPECT_FALSE(notes.empty()) << name << ": track " << t + 1;
            std::vector<int> pitches;
            for (const Note& n : notes)
                pitches.push_back(n.Pitch);
            lines.insert(pitches);
        }
        EXPECT_GT(lines.size(), 1u) << name << ": every track plays the same notes";
        Sink.Messages.clear();
        CloseView(view);
    }
}

// The kinds the factory registered from the program's modules, the
// components and the palette's plug-ins; a kind added later fails here until
// a sample shows it.
TEST_F(Samples, EveryKindOfTheProgramsModulesIsInASample)
{
    auto* factory = dynamic_cast<TFactory*>(Factory);
    ASSERT_NE(factory, nullptr);
    std::map<int, QString> unshown;  // kind -> its module's file
    for (const TRegistrationInfo* kind : factory->GetRegistry())
        unshown[kind->UniqueID] = QFileInfo(kind->FileName).fileName();
    std::set<QString> modules;
    for (const auto& kind : unshown)
        modules.insert(kind.second);
    // Every module of both folders registered, so none escapes the check.
    for (const char* folder : {"Components", "Plugins"})
        for (const QString& file : QDir(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(folder))
                                       .entryList({QStringLiteral("*.so")}, QDir::Files))
            EXPECT_TRUE(modules.count(file)) << folder << "/" << file.toStdString() << " registered no kind";

    for (const QString& file : sourceFiles("Sample Projects")) {
        // The program's reader gives the composition a view, which owns it.
        TAbstrMusicForm* view = ViewOpenedBy(
            [&] { Factory->OpenFile(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects/") + file); });
        ASSERT_NE(view, nullptr) << file.toStdString() << ": " << Sink.Messages.join(" | ").toStdString();
        std::vector<TAbstrMusicObject*> nodes;
        view->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (TAbstrParameters* parms = node->GetParameters())
                unshown.erase(parms->GetParmTypeID());
        CloseView(view);
    }
    QStringList names;
    for (const auto& kind : unshown)
        names << kind.second + QLatin1Char(' ') + kvTypeIdText(kind.first);
    EXPECT_TRUE(names.isEmpty()) << "kinds without a sample: " << names.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Samples, EachTemplateDoubleClickedAfterNewMakesACompositionOfItsTracks)
{
    const struct Case {
        const char* file;
        QStringList tracks;
        std::vector<int> channels;  // the drums on channel 10 (9 counted from 0)
    } cases[] = {
        {"Band - Drums, Bass, Keyboard and Lead.kvp", {"Drums", "Bass", "Keyboard", "Lead"}, {9, 1, 2, 3}},
        {"Empty Composition.kvp", {}, {}},
        {"String Quartet.kvp", {"Violin I", "Violin II", "Viola", "Cello"}, {0, 1, 2, 3}},
    };
    QStringList files;
    for (const Case& c : cases)
        files << QString::fromUtf8(c.file);
    ASSERT_EQ(sourceFiles("Templates"), files);

    for (const Case& c : cases) {
        Sink.OnModal = [&](QDialog* dialog) {
            auto* form = qobject_cast<TNewObjectForm*>(dialog);
            if (!form)
                return int(QDialog::Rejected);
            form->show();
            form->Pages()->setCurrentWidget(form->TemplatesList());
            QCoreApplication::processEvents();
            const QList<QListWidgetItem*> found =
                form->TemplatesList()->findItems(QString::fromUtf8(c.file), Qt::MatchExactly);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            QListWidget* list = form->TemplatesList();
            const QPoint at = list->visualItemRect(found.first()).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            form->hide();
            return form->result();
        };
        TAbstrMusicForm* view = ViewOpenedBy([&] { Action("NewFileItem")->trigger(); });
        Sink.OnModal = nullptr;
        ASSERT_NE(view, nullptr) << c.file << ": " << Sink.Messages.join(" | ").toStdString();
        TAbstrMusicObject* root = view->GetRootObject();
        ASSERT_NE(root, nullptr);
        // New and untitled, as File ▸ New makes a composition: Save asks.
        EXPECT_EQ(root->GetName(), Root->GetName()) << c.file;
        EXPECT_TRUE(root->GetFileName().isEmpty()) << c.file;
        QStringList names;
        std::vector<int> channels;
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack)) {
                names << node->GetName();
                TAbstrInstrument* instrument = node->GetParameters()->GetInstrument();
                channels.push_back(instrument ? instrument->GetAttributeValue(QStringLiteral("Channel"), -1) : -1);
            }
        EXPECT_EQ(names, c.tracks) << c.file;
        EXPECT_EQ(channels, c.channels) << c.file;
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.file << ": " << Sink.Messages.join(" | ").toStdString();
        CloseView(view);
    }
}
