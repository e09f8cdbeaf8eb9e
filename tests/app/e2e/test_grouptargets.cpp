// The objects that the envelope and variable-control kinds drive keep their
// settings through the user's edits of the tree, in the program with the real
// libraries and the sample projects: a member moved with Ctrl+Up/Ctrl+Down or
// a drag keeps its envelopes through Compose, Save and reopening; a deleted
// one loses only its own, and a member moved out and back gets them back; a
// sample edited before its first Compose composes each track with its own
// range; a track inserted after a deletion carries none of the deleted
// track's settings. What each target holds is read from the kind's saved
// block, whose records name their targets by position among the objects
// with variables under the kind's root.
#include "programfixture.h"

#include <QDir>
#include <QMimeData>
#include <QSlider>
#include <QTableWidget>

#include "blockbytes.h"
#include "kvdrag.h"

namespace {

using TShape = std::vector<int>;                       // the stored fields after target and variable
using TByTarget = std::map<QString, std::vector<TShape>>;  // target name -> its records, in block order

constexpr int kMeasure = 1920;

QString samplePath(const char* prefix)
{
    const QDir dir(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects"));
    const QStringList found =
        dir.entryList({QString::fromLatin1(prefix) + QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
    return found.isEmpty() ? QString() : dir.filePath(found.first());
}

// The names of the objects a stored position counts: every object with
// variables under the kind's root, in tree order.
QStringList positionNames(TAbstrMusicObject* kindNode)
{
    TAbstrParameters* parms = kindNode->GetParameters();
    TAbstrMusicObject* root = (parms->GetParmTypeFlags() & obfContainer) ? kindNode : kindNode->GetParent();
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    QStringList names;
    for (TAbstrMusicObject* node : nodes)
        if (node->GetParameters() && node->GetParameters()->GetVariableCount() > 0)
            names << node->GetName();
    return names;
}

// The records of the kind's block by target: envelopes (32 bytes: two int32
// then twelve int16) or variable settings (68 bytes: seventeen int32). A
// position naming no object counts under "".
TByTarget recordsByTarget(TAbstrMusicObject* kindNode, bool envelopes)
{
    TAbstrParameters* parms = kindNode->GetParameters();
    const QByteArray block = kvblock::blockOf(*parms);
    const QStringList names = positionNames(kindNode);
    TByTarget records;
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(12);
    r.Skip(4);  // the loop settings
    const int32_t events = r.ReadI32();
    for (int32_t i = 0; i < events; ++i) {
        r.Skip(16);
        r.ReadBytes(r.ReadI32());
        const int32_t count = r.ReadI32();
        for (int32_t k = 0; k < count; ++k) {
            const int32_t position = r.ReadI32();
            TShape shape;
            if (envelopes)
                for (int f = 0; f < 13; ++f)
                    shape.push_back(f == 0 ? r.ReadI32() : r.ReadI16());
            else
                for (int f = 0; f < 16; ++f)
                    shape.push_back(r.ReadI32());
            records[position >= 0 && position < names.size() ? names[position] : QString()].push_back(shape);
        }
    }
    return records;
}

class GroupTargets : public LostWork {
protected:
    // Opens a project through the program's reader; its view becomes the
    // active one, and the tree of that view takes the keys.
    void Open(const QString& path)
    {
        ASSERT_FALSE(path.isEmpty());
        const std::vector<TAbstrMusicForm*> before = Views();
        Factory->OpenFile(path);
        QCoreApplication::processEvents();
        Opened = nullptr;
        for (TAbstrMusicForm* view : Views())
            if (std::find(before.begin(), before.end(), view) == before.end())
                Opened = view;
        ASSERT_NE(Opened, nullptr) << path.toStdString() << ": " << Sink.Messages.join(" | ").toStdString();
        OpenedTree = Opened->findChild<QTreeWidget*>();
        OpenedTree->setFocus();
        QCoreApplication::processEvents();
    }
    void CloseOpened()
    {
        CloseView(Opened);  // "&Close": nothing more is saved
        Opened = nullptr;
        OpenedTree = nullptr;
    }
    TAbstrMusicObject* Node(const QString& name)
    {
        std::vector<TAbstrMusicObject*> nodes;
        Opened->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName() == name)
                return node;
        return nullptr;
    }
    TAbstrMusicObject* KindNode(int typeID)
    {
        std::vector<TAbstrMusicObject*> nodes;
        Opened->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && node->GetParameters()->GetParmTypeID() == typeID)
                return node;
        return nullptr;
    }
    void ClickOpenedRow(const QString& name)
    {
        QTreeWidgetItem* row = rowNamed(OpenedTree, name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        clickRow(OpenedTree, row);
        QCoreApplication::processEvents();
    }
    void Key(const QString& row, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        ClickOpenedRow(row);
        QTest::keyClick(OpenedTree, key, modifiers);
        QCoreApplication::processEvents();
    }
    void Delete(const QString& row)
    {
        Sink.Answer = 0;  // "OK"
        Key(row, Qt::Key_Delete);
    }
    // The row dragged with the mouse and dropped on another row of the same
    // tree, the drop delivered where the window system would.
    void Drag(const QString& from, const QString& onto)
    {
        const TDragRunner previous = kvSetDragRunner([&](QWidget*, QMimeData* data) {
            QWidget* viewport = OpenedTree->viewport();
            const QPoint at = OpenedTree->visualItemRect(rowNamed(OpenedTree, onto)).center();
            QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
        });
        const QPoint start = OpenedTree->visualItemRect(rowNamed(OpenedTree, from)).center();
        QTest::mousePress(OpenedTree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 40)),
                         OpenedTree->viewport()->mapToGlobal(QPointF(start)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(OpenedTree->viewport(), &move);
        QTest::mouseRelease(OpenedTree->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 40));
        kvSetDragRunner(previous);
        QCoreApplication::processEvents();
    }
    QStringList ChildNames(TAbstrMusicObject* parent)
    {
        QStringList names;
        std::vector<TAbstrMusicObject*> nodes;
        parent->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParent() == parent)
                names << node->GetName();
        return names;
    }
    // Saves the active composition under a new name and opens it again.
    void SaveAndReopen(const char* file)
    {
        const QString path = Dir.filePath(QString::fromLatin1(file));
        Sink.OnModal = TypeName(path);
        Action("FileSaveAsItem")->trigger();
        Sink.OnModal = nullptr;
        ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
        CloseOpened();
        Open(path);
    }
    std::map<QString, std::vector<Note>> NotesByTrack()
    {
        std::map<QString, std::vector<Note>> notes;
        for (TAbstrParameters* track : TracksOf(Opened->GetRootObject()))
            notes[track->GetOwner()->GetName()] = notesOf(track);
        return notes;
    }

    TAbstrMusicForm* Opened = nullptr;
    QTreeWidget* OpenedTree = nullptr;
};

constexpr int kEnvelopeGroup = 0x50674E65;
constexpr int kEnvelopeAlgorithm = 0x6C614E65;
constexpr int kControlGroup = 0x50526763;

}  // namespace

TEST_F(GroupTargets, AnEnvelopedTrackMovedKeepsItsEnvelopesThroughComposeSaveAndReopen)
{
    const struct Case {
        const char* name;
        const char* sample;
        int kind;
        const char* moved;
        std::function<void()> move;
    } cases[] = {
        {"Ctrl+Up in the group", "Envelopes Group", kEnvelopeGroup, "Cello",
         [this] { Key(QStringLiteral("Cello"), Qt::Key_Up); }},
        {"Ctrl+Down in the group", "Envelopes Group", kEnvelopeGroup, "Violin",
         [this] { Key(QStringLiteral("Violin"), Qt::Key_Down); }},
        {"drag in the group", "Envelopes Group", kEnvelopeGroup, "Cello",
         [this] { Drag(QStringLiteral("Cello"), QStringLiteral("Violin")); }},
        {"Ctrl+Up beside the algorithm", "Envelopes Algorithm", kEnvelopeAlgorithm, "Trombone",
         [this] { Key(QStringLiteral("Trombone"), Qt::Key_Up); }},
        {"drag beside the algorithm", "Envelopes Algorithm", kEnvelopeAlgorithm, "Trombone",
         [this] { Drag(QStringLiteral("Trombone"), QStringLiteral("Trumpet")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the sample holds, and what it composes, as it was stored.
        Open(samplePath(c.sample));
        ASSERT_NE(KindNode(c.kind), nullptr);
        const TByTarget stored = recordsByTarget(KindNode(c.kind), true);
        ASSERT_EQ(stored.count(QString()), 0u);
        ASSERT_EQ(stored.count(QString::fromLatin1(c.moved)), 1u);
        ComposeFromMenu();
        const std::map<QString, std::vector<Note>> composed = NotesByTrack();
        CloseOpened();

        Open(samplePath(c.sample));
        TAbstrMusicObject* moved = Node(QString::fromLatin1(c.moved));
        ASSERT_NE(moved, nullptr);
        const QStringList order = ChildNames(moved->GetParent());
        c.move();
        ASSERT_EQ(moved->GetParent(), KindNode(c.kind)->GetParameters()->GetParmTypeFlags() & obfContainer
                                          ? KindNode(c.kind)
                                          : KindNode(c.kind)->GetParent());
        ASSERT_NE(ChildNames(moved->GetParent()), order) << "the track moved";
        ComposeFromMenu();
        EXPECT_EQ(NotesByTrack(), composed);
        EXPECT_EQ(recordsByTarget(KindNode(c.kind), true), stored);
        SaveAndReopen("moved.kvp");
        EXPECT_EQ(recordsByTarget(KindNode(c.kind), true), stored);
        CloseOpened();
    }
}

// Ctrl+Delete drops the deleted track's envelopes only; a track moved out of
// the group and back (the way an undone move would bring it) gets its own
// envelopes back, and while it is out they are neither composed nor saved as
// its.
TEST_F(GroupTargets, DeletingATrackDropsOnlyItsEnvelopesAndATrackMovedOutAndBackGetsThemBack)
{
    Open(samplePath("Envelopes Group"));
    const TByTarget stored = recordsByTarget(KindNode(kEnvelopeGroup), true);
    ASSERT_EQ(stored.size(), 3u);
    CloseOpened();

    Open(samplePath("Envelopes Group"));
    TAbstrMusicObject* group = KindNode(kEnvelopeGroup);
    Delete(QStringLiteral("Viola"));
    ASSERT_EQ(Node(QStringLiteral("Viola")), nullptr);
    TByTarget expected = stored;
    expected.erase(QStringLiteral("Viola"));
    ComposeFromMenu();
    EXPECT_EQ(recordsByTarget(group, true), expected);

    TAbstrMusicObject* cello = Node(QStringLiteral("Cello"));
    Key(QStringLiteral("Cello"), Qt::Key_Down);
    ASSERT_NE(cello->GetParent(), group) << "the last member leaves the group";
    TByTarget out = expected;
    out.erase(QStringLiteral("Cello"));
    const TByTarget whileOut = recordsByTarget(group, true);
    EXPECT_EQ(whileOut.count(QStringLiteral("Cello")), 0u);
    EXPECT_EQ(whileOut.count(QStringLiteral("Violin")), 1u);
    Key(QStringLiteral("Cello"), Qt::Key_Up);
    ASSERT_EQ(cello->GetParent(), group) << "and comes back";
    EXPECT_EQ(recordsByTarget(group, true), expected);

    SaveAndReopen("deleted.kvp");
    EXPECT_EQ(recordsByTarget(KindNode(kEnvelopeGroup), true), expected);
    CloseOpened();
}

// The variable-control sample gives the Clarinet and the Bassoon a range per
// span, each its own; edited before its first Compose, each track keeps its
// own settings and composes as it does in the sample as stored.
TEST_F(GroupTargets, ASampleEditedBeforeItsFirstComposeComposesEachTrackWithItsOwnRanges)
{
    Open(samplePath("Variables Control Group"));
    const TByTarget stored = recordsByTarget(KindNode(kControlGroup), false);
    ASSERT_EQ(stored.count(QStringLiteral("Clarinet")), 1u);
    ASSERT_EQ(stored.count(QStringLiteral("Bassoon")), 1u);
    ComposeFromMenu();
    const std::map<QString, std::vector<Note>> composed = NotesByTrack();
    CloseOpened();

    const struct Case {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"Clarinet deleted", [this] { Delete(QStringLiteral("Clarinet")); }},
        {"Bassoon moved up", [this] { Key(QStringLiteral("Bassoon"), Qt::Key_Up); }},
        {"a track inserted first",
         [this] {
             Sink.OnModal = ChooseKind(QStringLiteral("Track"));
             Key(QStringLiteral("Clarinet"), Qt::Key_Insert, Qt::NoModifier);
             Sink.OnModal = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(samplePath("Variables Control Group"));
        c.edit();
        ComposeFromMenu();
        const TByTarget now = recordsByTarget(KindNode(kControlGroup), false);
        const std::map<QString, std::vector<Note>> notes = NotesByTrack();
        for (const QString& name : {QStringLiteral("Clarinet"), QStringLiteral("Bassoon")}) {
            if (!Node(name)) {
                EXPECT_EQ(now.count(name), 0u) << name.toStdString();
                continue;
            }
            ASSERT_EQ(now.count(name), 1u) << name.toStdString();
            EXPECT_EQ(now.at(name), stored.at(name)) << name.toStdString();
            EXPECT_EQ(notes.at(name), composed.at(name)) << name.toStdString();
        }
        CloseOpened();
    }
}

// The Clarinet deleted, then a new track made in the group (it may well get
// the freed object's address): the new track has no settings, composed,
// saved or reopened.
TEST_F(GroupTargets, ATrackMadeAfterADeletionCarriesNoneOfTheDeletedTracksSettings)
{
    Open(samplePath("Variables Control Group"));
    TAbstrMusicObject* group = KindNode(kControlGroup);
    const TByTarget stored = recordsByTarget(group, false);
    Delete(QStringLiteral("Clarinet"));
    Sink.OnModal = ChooseKind(QStringLiteral("Track"));
    Key(QStringLiteral("Bassoon"), Qt::Key_Insert, Qt::NoModifier);
    Sink.OnModal = nullptr;
    TAbstrMusicObject* made = Node(QStringLiteral("Track"));
    ASSERT_NE(made, nullptr) << Sink.Messages.join(" | ").toStdString();
    ASSERT_EQ(made->GetParent(), group);
    const TByTarget expected = {{QStringLiteral("Bassoon"), stored.at(QStringLiteral("Bassoon"))}};
    EXPECT_EQ(recordsByTarget(group, false), expected);
    ComposeFromMenu();
    EXPECT_EQ(recordsByTarget(group, false), expected);
    SaveAndReopen("inserted.kvp");
    EXPECT_EQ(recordsByTarget(KindNode(kControlGroup), false), expected);
    CloseOpened();
}

// The editor of the sample's envelope event, opened with the right button on
// the group's row of the time line: a click on the Viola's "Pitch" cell, the
// Down arrow, then the first start bar moved with Page Up: the Cello's
// envelope, the one highlighted, takes the change.
TEST_F(GroupTargets, ArrowKeysThenAFrameChangeEditTheHighlightedEnvelope)
{
    Open(samplePath("Envelopes Group"));
    TAbstrMusicObject* group = KindNode(kEnvelopeGroup);
    const TByTarget stored = recordsByTarget(group, true);
    ASSERT_EQ(stored.count(QStringLiteral("Cello")), 1u);
    bool edited = false;
    Sink.OnModal = [&](QDialog* dialog) {
        dialog->show();
        QCoreApplication::processEvents();
        auto* grid = dialog->findChild<QTableWidget*>();
        const QList<QSlider*> bars = dialog->findChildren<QSlider*>();
        if (dialog->windowTitle() != QLatin1String("Envelope Event Editor") || !grid || bars.isEmpty()) {
            dialog->close();
            return int(QDialog::Rejected);
        }
        int row = -1, column = -1;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0) && grid->item(r, 0)->text() == QLatin1String("Viola"))
                row = r;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->item(0, c) && grid->item(0, c)->text() == QLatin1String("Pitch"))
                column = c;
        if (row > 0 && column > 0) {
            const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down);
            bars.first()->setFocus();
            QTest::keyClick(bars.first(), Qt::Key_PageUp);
            edited = true;
        }
        dialog->close();
        return dialog->result();
    };
    QTreeWidgetItem* groupRow = rowNamed(OpenedTree, group->GetName());
    ASSERT_NE(groupRow, nullptr);
    ASSERT_NE(TimeLine(Opened), nullptr);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        MouseOnRow(groupRow, type, TimeLineX(kMeasure, Opened), Qt::RightButton, Qt::NoModifier, Opened);
    Sink.OnModal = nullptr;
    ASSERT_TRUE(edited) << Sink.Messages.join(" | ").toStdString();
    TByTarget expected = stored;
    expected.at(QStringLiteral("Cello")).front()[4] += 10;  // Start1, after the variable and three widths
    EXPECT_EQ(recordsByTarget(group, true), expected);
    CloseOpened();
}
