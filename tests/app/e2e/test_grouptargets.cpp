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
//
// So do the settings other kinds keep per track beside them (the fixed
// voicing's pitches, the sustain note's hold ticks, the algorithmic chords'
// cadence flags, the textures' bits and rows, the canon's lead, an attractor
// walk's channels): through an insert above a track, the deletion of
// another, Ctrl+Up, Ctrl+Down, a drag, Save and reopening, each stays with
// its track, what it composes with it, and a new track gets the kind's
// default.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QDir>
#include <QMimeData>
#include <QSlider>
#include <QTableWidget>

#include "blockbytes.h"
#include "kvdrag.h"
#include "typeid.h"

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
        if (QFileInfo::exists(path))
            Sink.Answers << 0;  // "Yes" to replacing the file saved before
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

namespace {

// A kind's settings by the track they belong to: each note track under the
// kind's parent (the list its stored positions count, in tree order) with
// what the kind's saved block holds at its position.
using TTrackSettings = std::map<QString, std::vector<int>>;
using TByPosition = std::vector<std::vector<int>>;

QStringList noteTrackNames(TAbstrMusicObject* kindNode)
{
    std::vector<TAbstrMusicObject*> nodes;
    kindNode->GetParent()->CollectObjects(nodes);
    QStringList names;
    for (TAbstrMusicObject* node : nodes)
        if (node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
            names << node->GetName();
    return names;
}

TTrackSettings byTrack(const QStringList& names, const TByPosition& stored)
{
    TTrackSettings out;
    for (int i = 0; i < names.size(); ++i)
        out[names[i]] = size_t(i) < stored.size() ? stored[size_t(i)] : std::vector<int>();
    return out;
}

// The fixed voicing's block: each position's pitch in every voicing.
TByPosition voicingPitches(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(16);
    const int32_t voicings = r.ReadI32();
    TByPosition out;
    for (int32_t v = 0; v < voicings; ++v) {
        r.Skip(24);
        r.ReadBytes(r.ReadI32());
        const int32_t pitches = r.ReadI32();
        for (int32_t k = 0; k < pitches; ++k) {
            if (out.size() <= size_t(k))
                out.resize(size_t(k) + 1);
            out[size_t(k)].push_back(r.ReadI16());
        }
        r.Skip(4);
    }
    return out;
}

// The sustain note's block: each position's hold flag.
TByPosition holdFlags(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(16);
    TByPosition out(size_t(r.ReadI32()));
    for (std::vector<int>& flag : out)
        flag.push_back(r.ReadI16());
    return out;
}

// The algorithmic chords' block: each position's cadence flag in the first
// event.
TByPosition cadenceFlags(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(24);
    if (r.ReadI32() < 1)
        return {};
    r.Skip(16);
    for (int list = 0; list < 3; ++list)
        r.ReadBytes(r.ReadI32());
    TByPosition out(size_t(r.ReadI32()));
    for (std::vector<int>& flag : out)
        flag.push_back(r.ReadI16());
    return out;
}

// The instrumental texture's block: each position's bit in every texture.
TByPosition textureBits(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(12);
    const int32_t textures = r.ReadI32();
    TByPosition out;
    for (int32_t t = 0; t < textures; ++t) {
        r.Skip(4);
        r.ReadBytes(r.ReadI32());
        const int32_t bits = r.ReadI32();
        for (int32_t k = 0; k < bits; ++k) {
            if (out.size() <= size_t(k))
                out.resize(size_t(k) + 1);
            out[size_t(k)].push_back(r.ReadU8());
            r.Skip(1);
        }
    }
    return out;
}

// The algorithmic texture's block: each position's row of cells in every
// event.
TByPosition textureRows(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(16);
    const int32_t events = r.ReadI32();
    TByPosition out;
    for (int32_t e = 0; e < events; ++e) {
        r.Skip(16);
        const int rows = r.ReadI16();
        const int columns = r.ReadI16();
        r.Skip(4);
        for (int row = 0; row < rows; ++row) {
            if (out.size() <= size_t(row))
                out.resize(size_t(row) + 1);
            for (int c = 0; c < columns; ++c)
                out[size_t(row)].push_back(r.ReadU8());
        }
        r.ReadBytes(r.ReadI32());
    }
    return out;
}

// The canon's block: 1 at the position of each section's lead among the
// tracks outside the canon.
TByPosition canonLeads(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(24);
    const int32_t sections = r.ReadI32();
    TByPosition out;
    for (int32_t i = 0; i < sections; ++i) {
        r.Skip(20 + 20 + 4);
        r.ReadBytes(r.ReadI32());
        const int32_t lead = r.ReadI32();
        if (out.size() <= size_t(lead))
            out.resize(size_t(lead) + 1);
        out[size_t(lead)].push_back(i);
    }
    return out;
}

// An attractor walk's block (version 410): each position's channel of every
// variable.
TByPosition attractorChannels(const QByteArray& block)
{
    KVByteReader r(block.constData(), int(block.size()));
    r.Skip(20);
    r.Skip(2);
    const int32_t entries = r.ReadI32();
    for (int32_t i = 0; i < entries; ++i) {
        r.ReadBytes(r.ReadI32());
        r.Skip(2);
    }
    const int32_t rows = r.ReadI32();
    const int32_t columns = r.ReadI32();
    TByPosition out(size_t(std::max(rows, 0)));
    for (std::vector<int>& row : out)
        for (int32_t c = 0; c < columns; ++c)
            row.push_back(r.ReadU8());
    return out;
}

// The lists a kind's stored positions count, by name in tree order.
QStringList namesWhere(TAbstrMusicObject* under, const std::function<bool(TAbstrMusicObject*)>& counts)
{
    std::vector<TAbstrMusicObject*> nodes;
    under->CollectObjects(nodes);
    QStringList names;
    for (TAbstrMusicObject* node : nodes)
        if (counts(node))
            names << node->GetName();
    return names;
}
bool isNoteTrack(TAbstrMusicObject* node)
{
    return node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack);
}
// The canon's candidates: the note tracks of the composition outside it.
QStringList candidateNames(TAbstrMusicObject* canon)
{
    TAbstrMusicObject* root = canon;
    while (root->GetParent())
        root = root->GetParent();
    return namesWhere(root, [canon](TAbstrMusicObject* node) {
        for (TAbstrMusicObject* up = node; up; up = up->GetParent())
            if (up == canon)
                return false;
        return isNoteTrack(node);
    });
}
// The attractor kinds' tracks: the objects under the parent that may be
// chosen alone.
QStringList selectableNames(TAbstrMusicObject* kindNode)
{
    return namesWhere(kindNode->GetParent(), [](TAbstrMusicObject* node) {
        return node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfSelectedOnly);
    });
}

class TrackSettings : public GroupTargets {
protected:
    QAction* OpenedCommand(const char* caption)
    {
        for (QAction* a : Opened->findChildren<QAction*>())
            if (a->text() == QLatin1String(caption))
                return a;
        return nullptr;
    }
    static QWidget* TopLevelTitled(const QString& title)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title)
                return w;
        return nullptr;
    }
    // "Hold Last Pitch", opened with Ctrl+E on the algorithm's row: the
    // track's line clicked and its tick toggled with Space, then "Ok".
    void ToggleHold(const QString& track)
    {
        ClickOpenedRow(KindNode(kvTypeId("hold"))->GetName());
        QTest::keyClick(OpenedTree, Qt::Key_E, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QWidget* form = TopLevelTitled(QStringLiteral("Hold Last Pitch"));
        ASSERT_NE(form, nullptr);
        auto* list = form->findChild<QListWidget*>(QStringLiteral("TracksList"));
        ASSERT_NE(list, nullptr);
        const QList<QListWidgetItem*> lines = list->findItems(track, Qt::MatchExactly);
        ASSERT_EQ(lines.size(), 1);
        const QRect r = list->visualItemRect(lines.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
        QTest::keyClick(list->viewport(), Qt::Key_Space);
        for (QPushButton* ok : form->findChildren<QPushButton*>())
            QTest::mouseClick(ok, Qt::LeftButton);
        QCoreApplication::processEvents();
        BackToTheView();
    }
    // The user goes back to the view's window, whose keys then work.
    void BackToTheView()
    {
        QApplication::setActiveWindow(Form.get());
        OpenedTree->setFocus();
        QCoreApplication::processEvents();
    }
    // The chord event's editor, opened with the right button on the row of
    // the time line: the track's entry of "Cadence Tracks" clicked in the
    // menu bar, then the form closed.
    void ToggleCadence(const QString& track)
    {
        bool clicked = false;
        Sink.OnModal = [&](QDialog* dialog) {
            dialog->show();
            QCoreApplication::processEvents();
            auto* bar = dialog->findChild<QMenuBar*>();
            auto* menu = dialog->findChild<QMenu*>(QStringLiteral("CadenceTracks"));
            QAction* item = nullptr;
            for (QAction* a : menu ? menu->actions() : QList<QAction*>())
                if (a->text() == track)
                    item = a;
            if (bar && menu && item) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                  bar->actionGeometry(menu->menuAction()).center());
                if (WaitFor([&] { return menu->isVisible(); })) {
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
                    clicked = true;
                }
            }
            dialog->close();
            return dialog->result();
        };
        QTreeWidgetItem* row = rowNamed(OpenedTree, KindNode(kvTypeId("mxch"))->GetName());
        ASSERT_NE(row, nullptr);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            MouseOnRow(row, type, TimeLineX(kMeasure, Opened), Qt::RightButton, Qt::NoModifier, Opened);
        Sink.OnModal = nullptr;
        ASSERT_TRUE(clicked) << Sink.Messages.join(" | ").toStdString();
        BackToTheView();
    }
    void InsertTrackAbove(const QString& row)
    {
        Sink.OnModal = ChooseKind(QStringLiteral("Track"));
        Key(row, Qt::Key_Insert, Qt::NoModifier);
        Sink.OnModal = nullptr;
        ASSERT_NE(Node(QStringLiteral("Track")), nullptr) << Sink.Messages.join(" | ").toStdString();
    }
};

}  // namespace

// Each kind's per-track settings (the sample's own, after the user's
// change) stay with their tracks through each edit of the tree, Compose,
// Save and reopening, and so do the notes they compose; a new track gets
// the kind's default, never another track's setting.
TEST_F(TrackSettings, EachTracksSettingStaysWithItThroughTheTreesEditsSaveAndReopen)
{
    const auto just = [](std::vector<int> setting) {
        return [setting](const TTrackSettings&) { return setting; };
    };
    // A row of no channel, as wide as the others'.
    const auto noChannel = [](const TTrackSettings& others) {
        return std::vector<int>(others.empty() ? 0 : others.begin()->second.size(), 0);
    };
    const struct Kind {
        const char* name;
        const char* sample;
        int kind;
        TByPosition (*stored)(const QByteArray& block);
        QStringList (*names)(TAbstrMusicObject* kindNode);  // the tracks the positions count
        // What a new track has, seen beside the others' settings.
        std::function<std::vector<int>(const TTrackSettings& others)> fresh;
        // The user's own change, before the tree is edited.
        std::function<void()> change;
        // The tracks whose composed notes depend on their own settings only
        // (not on the other tracks' order or number).
        QStringList composedAlone;
        // The tracks the edits act on (none: the edit does not apply).
        const char *insertAbove, *deleted, *movedUp, *movedDown, *dragged, *dropOnto;
    } kinds[] = {
        {"fixed voicing", "Fixed Voicing", kvTypeId("FxVc"), voicingPitches, noteTrackNames, just({0, 0, 0, 0}), nullptr,
         {"Soprano", "Alto", "Tenor", "Bass"}, "Bass", "Alto", "Tenor", "Soprano", "Bass", "Alto"},
        {"sustain note", "Sustain Note", kvTypeId("hold"), holdFlags, noteTrackNames, just({1}),
         [this] { ToggleHold(QStringLiteral("Bass")); }, {"Organ", "Bass"}, "Bass", "Organ", "Bass", "Organ", "Bass",
         "Organ"},
        {"cadence tracks", "Algorithmic Chords", kvTypeId("mxch"), cadenceFlags, noteTrackNames, just({1}),
         [this] { ToggleCadence(QStringLiteral("Organ")); }, {"Organ"}, "Organ", "Choir", "Organ", "Choir", "Bass",
         "Choir"},
        {"instrumental texture", "Instrumental Texture", kvTypeId("TXTR"), textureBits, noteTrackNames, just({1, 1}),
         nullptr, {"Flute", "Oboe", "Clarinet", "Bassoon"}, "Clarinet", "Oboe", "Clarinet", "Flute", "Bassoon",
         "Oboe"},
        {"algorithmic texture", "Algo Texture", kvTypeId("Atx0"), textureRows, noteTrackNames, just({1, 1}), nullptr,
         {"Violin", "Viola", "Cello", "Harp"}, "Viola", "Cello", "Cello", "Violin", "Harp", "Viola"},
        {"canon lead", "Canon", kvTypeId("Fug0"), canonLeads, candidateNames, just({}), nullptr,
         {}, "Leader (Oboe)", nullptr, "Leader (Oboe)", nullptr, nullptr,
         nullptr},
        {"attractor walk", "2D-IFS Attractor Walk", kvTypeId("MIFS"), attractorChannels, selectableNames, noChannel,
         nullptr, {}, "Harp (Y)", "Celesta (X)", "Harp (Y)", "Celesta (X)", "Harp (Y)",
         "Celesta (X)"},
    };
    const struct Edit {
        const char* name;
        std::function<void(const Kind&)> edit;
        std::function<bool(const Kind&)> applies;
        bool composesAlike = true;  // the tracks compose as before
    } edits[] = {
        {"a track inserted above", [this](const Kind& k) { InsertTrackAbove(QString::fromLatin1(k.insertAbove)); },
         [](const Kind& k) { return k.insertAbove != nullptr; }},
        {"another track deleted", [this](const Kind& k) { Delete(QString::fromLatin1(k.deleted)); },
         [](const Kind& k) { return k.deleted != nullptr; }},
        {"Ctrl+Up", [this](const Kind& k) { Key(QString::fromLatin1(k.movedUp), Qt::Key_Up); },
         [](const Kind& k) { return k.movedUp != nullptr; }},
        {"Ctrl+Down", [this](const Kind& k) { Key(QString::fromLatin1(k.movedDown), Qt::Key_Down); },
         [](const Kind& k) { return k.movedDown != nullptr; }},
        {"a drag",
         [this](const Kind& k) { Drag(QString::fromLatin1(k.dragged), QString::fromLatin1(k.dropOnto)); },
         [](const Kind& k) { return k.dragged != nullptr; }},
        // The new track may take the deleted one's address.
        {"another track deleted, then one inserted",
         [this](const Kind& k) {
             Delete(QString::fromLatin1(k.deleted));
             InsertTrackAbove(QString::fromLatin1(k.insertAbove));
         },
         [](const Kind& k) { return k.deleted != nullptr; }},
        // The copy goes before the kind and reads the kind's block there;
        // with two kinds at work the tracks compose otherwise.
        {"the kind copied with Shift+Ins",
         [this](const Kind& k) { Key(KindNode(k.kind)->GetName(), Qt::Key_Insert, Qt::ShiftModifier); },
         [](const Kind&) { return true; }, false},
    };
    // The names of every object of the opened composition, in tree order.
    const auto treeOrder = [this] {
        return namesWhere(Opened->GetRootObject(), [](TAbstrMusicObject*) { return true; });
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto settings = [&] {
            TAbstrMusicObject* node = KindNode(k.kind);
            return byTrack(k.names(node), k.stored(kvblock::blockOf(*node->GetParameters())));
        };
        // The sample with the user's change, as it composes before any edit.
        Open(samplePath(k.sample));
        ASSERT_NE(KindNode(k.kind), nullptr);
        if (k.change)
            k.change();
        ComposeFromMenu();
        const TTrackSettings before = settings();
        ASSERT_EQ(before.size(), size_t(k.names(KindNode(k.kind)).size()));
        const std::map<QString, std::vector<Note>> composed = NotesByTrack();
        CloseOpened();

        for (const Edit& e : edits) {
            if (!e.applies(k))
                continue;
            SCOPED_TRACE(e.name);
            Open(samplePath(k.sample));
            if (k.change)
                k.change();
            const QStringList order = treeOrder();
            e.edit(k);
            ASSERT_NE(treeOrder(), order) << "the tree changed";
            TTrackSettings expected;
            for (const QString& name : k.names(KindNode(k.kind)))
                expected[name] = before.count(name) ? before.at(name) : k.fresh(before);
            EXPECT_EQ(settings(), expected);
            ComposeFromMenu();
            EXPECT_EQ(settings(), expected);
            const auto expectComposed = [&] {
                if (!e.composesAlike)
                    return;
                const std::map<QString, std::vector<Note>> notes = NotesByTrack();
                for (const QString& name : k.composedAlone)
                    if (notes.count(name))
                        EXPECT_EQ(notes.at(name), composed.at(name)) << name.toStdString();
            };
            expectComposed();
            SaveAndReopen("edited.kvp");
            EXPECT_EQ(settings(), expected);
            ComposeFromMenu();
            expectComposed();
            CloseOpened();
        }
    }
}

// The fixed voicing sample's "C major" open in its editor while the user
// selects Bass and inserts a track (it goes above Bass): the list names the
// new track silent and keeps Bass at C 4; composed, Bass sings its line and
// the new track none of it.
TEST_F(TrackSettings, ATrackInsertedAboveBassLeavesBassItsLineInTheEditorAndTheNotes)
{
    Open(samplePath("Fixed Voicing"));
    TAbstrMusicObject* voicing = KindNode(kvTypeId("FxVc"));
    ASSERT_NE(voicing, nullptr);
    ClickOpenedRow(voicing->GetName());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        MouseOnRow(rowNamed(OpenedTree, voicing->GetName()), type, TimeLineX(kMeasure / 4, Opened), Qt::RightButton,
                   Qt::NoModifier, Opened);
    QCoreApplication::processEvents();
    QWidget* editor = TopLevelTitled(QStringLiteral("C major"));
    ASSERT_NE(editor, nullptr);
    auto* list = editor->findChild<QListWidget*>(QStringLiteral("TracksList"));
    ASSERT_NE(list, nullptr);
    const auto lines = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text().simplified() +
                       (list->item(i)->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QString());
        return out;
    };
    EXPECT_EQ(lines(), (QStringList{"C 6 Soprano [x]", "E 5 Alto [x]", "G 4 Tenor [x]", "C 4 Bass [x]"}));
    BackToTheView();

    InsertTrackAbove(QStringLiteral("Bass"));
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(),
              (QStringList{"C 6 Soprano [x]", "E 5 Alto [x]", "G 4 Tenor [x]", "-- Track", "C 4 Bass [x]"}));
    editor->close();

    ComposeFromMenu();
    const auto pitches = [this](const QString& track) {
        std::vector<int> out;
        for (const Note& n : notesOf(Node(track)->GetParameters()))
            out.push_back(n.Pitch);
        return out;
    };
    EXPECT_EQ(pitches(QStringLiteral("Bass")), (std::vector<int>{48, 45, 41, 43}));
    EXPECT_EQ(pitches(QStringLiteral("Tenor")), (std::vector<int>{55, 57, 57, 55}));
    // The new track composes notes of its own, none of the voicing's.
    const std::vector<Note> made = notesOf(Node(QStringLiteral("Track"))->GetParameters());
    for (const Note& bass : notesOf(Node(QStringLiteral("Bass"))->GetParameters()))
        EXPECT_EQ(std::count(made.begin(), made.end(), bass), 0) << bass;
    CloseOpened();
}
