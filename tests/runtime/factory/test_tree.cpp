// The music object tree: insertion positions and fixed children, removal,
// the fan-out of Signal and attributes, copies, the compose walk, views and
// the node's name record, with parameter objects of the real test modules.
#include <QByteArray>
#include <QPointer>

#include "absmusicform.h"
#include "bytestream.h"
#include "factoryworld.h"
#include "fakecompenv.h"
#include "fakefiler.h"
#include "kvparameters.h"
#include "musiccontainer.h"
#include "musicobject.h"

namespace {

// Logs the compose walk: each object reports its data id.
class LoggingEnvironment : public FakeCompEnvironment {
public:
    // Each environment callback appends one entry here in call order, so a test can compare the
    // whole walk as a single list.
    QStringList Log;
    void PushEnvironment() override { Log << QStringLiteral("push"); }
    void PopEnvironment() override { Log << QStringLiteral("pop"); }
    // The words logged match the walk that triggers each callback in the expectations below:
    // Compose leads to RequestTime, PreCompose to SetTimeStep and PostCompose to SetTempo, each
    // carrying the node's data id.
    void RequestTime(int32_t id) override { Log << QStringLiteral("compose %1").arg(id); }
    void SetTimeStep(int32_t id) override { Log << QStringLiteral("pre %1").arg(id); }
    void SetTempo(int32_t id) override { Log << QStringLiteral("post %1").arg(id); }
};

// SaveToStream allocates the buffer and returns its size. The helper copies those bytes into a
// QByteArray and frees the buffer with array delete, so callers only ever see the copy.
QByteArray streamOf(TAbstrMusicObject* node)
{
    unsigned char* buffer = nullptr;
    const int size = node->SaveToStream(&buffer);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    delete[] buffer;
    return bytes;
}

// Passes the array's bytes and length straight to LoadFromStream. An empty array arrives as a zero
// size.
void load(TAbstrMusicObject* node, const QByteArray& bytes)
{
    node->LoadFromStream(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

// Each int is cut to one char, so 0xFF becomes the byte 0xFF. That lets the tables write length
// fields and markers byte by byte.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

// The "Reply" attribute sets what a node's own parameter object answers. The fan-out and copy
// tests read it back through Signal.
void setReply(TAbstrMusicObject* node, int reply)
{
    node->GetParameters()->SetAttributeValue(QStringLiteral("Reply"), reply);
}

}  // namespace

// Each row names the starting children, the position and reference, and the exact order expected
// after inserting a new node "x".
TEST_F(FactoryTest, InsertionPositions)
{
    struct Case {
        const char* name;
        QStringList initial;  // "F..." are fixed-position kinds
        TChildPosition pos;
        const char* ref;      // null: no reference; "?": a node outside the list
        bool fixedChild;
        QStringList expected;
    } cases[] = {
        {"first goes after the fixed run", {"F1", "F2", "a", "b"}, cpFirst, nullptr, false, {"F1", "F2", "x", "a", "b"}},
        {"first when all are fixed", {"F1", "F2"}, cpFirst, nullptr, false, {"F1", "F2", "x"}},
        {"last appends", {"F1", "a", "b"}, cpLast, nullptr, false, {"F1", "a", "b", "x"}},
        {"before without reference appends", {"a", "b"}, cpBefore, nullptr, false, {"a", "b", "x"}},
        {"after without reference appends", {"a", "b"}, cpAfter, nullptr, false, {"a", "b", "x"}},
        {"before a child", {"a", "b", "c"}, cpBefore, "b", false, {"a", "x", "b", "c"}},
        {"after a child", {"a", "b", "c"}, cpAfter, "b", false, {"a", "b", "x", "c"}},
        {"after the last child appends", {"a", "b", "c"}, cpAfter, "c", false, {"a", "b", "c", "x"}},
        {"before an outsider is first", {"F1", "a", "b"}, cpBefore, "?", false, {"F1", "x", "a", "b"}},
        {"after an outsider is last", {"F1", "a", "b"}, cpAfter, "?", false, {"F1", "a", "b", "x"}},
        {"before a fixed child skips the fixed run", {"F1", "F2", "a", "b"}, cpBefore, "F1", false, {"F1", "F2", "x", "a", "b"}},
        {"after a fixed child follows the first free one", {"F1", "F2", "a", "b"}, cpAfter, "F1", false, {"F1", "F2", "a", "x", "b"}},
        {"after a fixed child when all are fixed", {"F1", "F2"}, cpAfter, "F1", false, {"F1", "F2", "x"}},
        {"a fixed child ignores the position", {"F1", "a", "b"}, cpLast, nullptr, true, {"F1", "x", "a", "b"}},
    };
    // Every case builds a fresh root, so no case sees another's children or signal count.
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
        for (const QString& name : c.initial)
            root->AddChild(Make(name.startsWith('F') ? kFixed : kLeaf, qPrintable(name)), nullptr, cpLast);
        // The outsider is never added anywhere. It serves as a reference node that is not in the
        // child list, and its unique_ptr still frees it.
        std::unique_ptr<TAbstrMusicObject> outsider(Make(kLeaf, "outsider"));
        TAbstrMusicObject* ref = nullptr;
        auto* container = static_cast<TMusicContainer*>(root.get());
        // "?" selects the outsider. Any other reference is found by its index in the initial list,
        // e.g. "b" in {"a","b","c"} is child 1.
        if (c.ref && QString::fromLatin1(c.ref) == QLatin1String("?"))
            ref = outsider.get();
        else if (c.ref)
            ref = container->GetChild(int(c.initial.indexOf(QString::fromLatin1(c.ref))));
        // Once added, the new child belongs to the root and is freed with it, so it gets no
        // unique_ptr.
        TAbstrMusicObject* child = Make(c.fixedChild ? kFixed : kLeaf, "x");
        // Counting signals just before the insertion isolates the one signal the root must receive
        // for this AddChild.
        const int signalsBefore = SignalsOf(root.get());
        root->AddChild(child, ref, c.pos);
        EXPECT_EQ(ChildNames(root.get()), c.expected) << c.name;
        EXPECT_EQ(child->GetParent(), root.get()) << c.name;
        EXPECT_EQ(SignalsOf(root.get()), signalsBefore + 1) << c.name << ": one signal to the root";
    }
}

// Fixed children are hoisted out of nested containers. F2 added to inner ends up in the root right
// after F1, and inner keeps only "a".
TEST_F(FactoryTest, AFixedChildOfANestedContainerGoesToTheHeadOfTheRoot)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    TAbstrMusicObject* inner = Make(kBox, "inner");
    root->AddChild(Make(kFixed, "F1"), nullptr, cpLast);
    root->AddChild(inner, nullptr, cpLast);
    inner->AddChild(Make(kLeaf, "a"), nullptr, cpLast);
    inner->AddChild(Make(kFixed, "F2"), nullptr, cpLast);
    EXPECT_EQ(ChildNames(root.get()), QStringList({"F1", "F2", "inner"}));
    EXPECT_EQ(ChildNames(inner), QStringList({"a"}));
}

// Removal detaches without freeing. Deleting a node that is still a child also takes it out of its
// parent's list.
TEST_F(FactoryTest, RemovalAndDeletionTellTheRoot)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    TAbstrMusicObject* a = Make(kLeaf, "a");
    TAbstrMusicObject* b = Make(kLeaf, "b");
    root->AddChild(a, nullptr, cpLast);
    root->AddChild(b, nullptr, cpLast);
    int signalCount = SignalsOf(root.get());

    std::unique_ptr<TAbstrMusicObject> outsider(Make(kLeaf, "outsider"));
    // A node that is not in the list is ignored: the root's signal count stays the same.
    root->RemoveChild(outsider.get());
    EXPECT_EQ(SignalsOf(root.get()), signalCount) << "a node that is not a child changes nothing";

    // After RemoveChild the node has no parent and the root gets one signal. The caller owns "a"
    // again, hence the delete below.
    root->RemoveChild(a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(root.get()), QStringList({"b"}));
    EXPECT_EQ(SignalsOf(root.get()), ++signalCount);
    delete a;

    const int live = LiveCount(kLeaf);
    // Deleting "b" while it is still a child removes it from the root and signals the root. The
    // drop in live leaf parameters shows its parameter object was freed with it.
    delete b;
    EXPECT_EQ(ChildNames(root.get()), QStringList());
    EXPECT_EQ(SignalsOf(root.get()), ++signalCount);
    EXPECT_EQ(LiveCount(kLeaf), live - 1) << "a node frees its parameter object";

    std::unique_ptr<TAbstrMusicObject> leaf(Make(kLeaf, "leaf"));
    // Only containers take children. A leaf throws ENotContainer for both adding and removing.
    EXPECT_THROW(leaf->AddChild(outsider.get(), nullptr, cpLast), ENotContainer);
    EXPECT_THROW(leaf->RemoveChild(outsider.get()), ENotContainer);
}

TEST_F(FactoryTest, ANodeIsHeldByOneListAndNeverInsideItself)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    TAbstrMusicObject* first = Make(kBox, "first");
    TAbstrMusicObject* second = Make(kBox, "second");
    TAbstrMusicObject* a = Make(kLeaf, "a");
    root->AddChild(first, nullptr, cpLast);
    root->AddChild(second, nullptr, cpLast);
    first->AddChild(a, nullptr, cpLast);

    // Adding "a" to second first takes it out of first, so a node sits in exactly one list. Adding
    // it again to the same list moves it rather than duplicating it.
    second->AddChild(a, nullptr, cpLast);
    EXPECT_EQ(ChildNames(first), QStringList());
    EXPECT_EQ(ChildNames(second), QStringList({"a"}));
    second->AddChild(a, nullptr, cpFirst);
    EXPECT_EQ(ChildNames(second), QStringList({"a"})) << "added again, it moves";

    // Adding an ancestor, or the container itself, is refused with 0. Nothing is reparented, so
    // root stays parentless and first stays empty.
    EXPECT_EQ(first->AddChild(root.get(), nullptr, cpLast), 0);
    EXPECT_EQ(first->AddChild(first, nullptr, cpLast), 0);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(first), QStringList());
}

// The root asks its own object first and stops there on a reply of 0 or below. Otherwise it asks
// each child in turn and stops at the first child that answers 0.
TEST_F(FactoryTest, SignalAndAttributesFanOutUntilAChildAnswersZero)
{
    struct Case {
        const char* name;
        int rootReply;
        std::vector<int> childReplies;
        int expected;
        std::vector<int> asked;  // children that were asked
    } cases[] = {
        {"own object answers 0", 0, {1, 1, 1}, 0, {0, 0, 0}},
        {"own object answers below 0", -1, {1, 1, 1}, -1, {0, 0, 0}},
        {"a child answering 0 stops the rest", 1, {2, 0, 5}, 0, {1, 1, 0}},
        {"the last answer is returned", 1, {2, -3, 7}, 7, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
        std::vector<TAbstrMusicObject*> children;
        for (int reply : c.childReplies) {
            // Children are made without names, since only their replies matter here.
            children.push_back(Make(kLeaf));
            root->AddChild(children.back(), nullptr, cpLast);
            setReply(children.back(), reply);
        }
        setReply(root.get(), c.rootReply);
        // Baselines are taken after all AddChild calls and setReply, so only the Signal below is
        // counted per child.
        std::vector<int> before;
        for (TAbstrMusicObject* child : children)
            before.push_back(SignalsOf(child));

        // Tracing the third case: the root answers 1, child 0 answers 2, child 1 answers 0 and
        // stops the walk. Child 2 is never asked, and the result is 0.
        EXPECT_EQ(root->Signal(TAMOCodes::amoRandomizeStart, 3), c.expected) << c.name;
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(SignalsOf(children[i]) - before[i], c.asked[i]) << c.name << ", child " << i;

        // GetAttributeValue and SetAttributeValue follow the same fan-out as Signal and return the
        // same value for every case.
        QVariant value;
        EXPECT_EQ(root->GetAttributeValue(QStringLiteral("Probe"), value), c.expected) << c.name;
        EXPECT_EQ(root->SetAttributeValue(QStringLiteral("Probe"), 1), c.expected) << c.name;
    }

    // An object made by NewMusicObjectOfKind(1) has no parameter object set here. It answers 1 to
    // both Signal and GetAttributeValue.
    std::unique_ptr<TAbstrMusicObject> bare(Factory->NewMusicObjectOfKind(1));
    QVariant value;
    EXPECT_EQ(bare->Signal(TAMOCodes::amoSaveSeeds, 0), 1);
    EXPECT_EQ(bare->GetAttributeValue(QStringLiteral("Probe"), value), 1);
}

// A copy is named "Copy of " plus the original name. A name that already contains "Copy of"
// anywhere, even after "Old ", is kept as it is, and an empty name becomes "Copy of ".
TEST_F(FactoryTest, CopiesAreNamedAndLeaveSingleInstancesOut)
{
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Track 1", "Copy of Track 1"},
        {"Copy of Track 1", "Copy of Track 1"},
        {"Old Copy of Bass", "Old Copy of Bass"},
        {"", "Copy of "},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> node(Make(kLeaf, c.name));
        // The file name is set so the test can check that the copy starts with none.
        node->SetFileName(QStringLiteral("/songs/a.kvp"));
        // The reply 42 must survive cloning. The copy's Signal returning 42 shows its parameter
        // values were carried over.
        setReply(node.get(), 42);
        std::unique_ptr<TAbstrMusicObject> copy(node->Clone());
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(copy->GetName(), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(copy->GetFileName(), QString()) << c.name;
        ASSERT_NE(copy->GetParameters(), nullptr) << c.name;
        // The copy gets its own parameter object, distinct from the original's, whose owner is the
        // copy.
        EXPECT_NE(copy->GetParameters(), node->GetParameters()) << c.name;
        EXPECT_EQ(copy->GetParameters()->GetOwner(), copy.get()) << c.name;
        EXPECT_EQ(copy->Signal(TAMOCodes::amoSaveSeeds, 0), 42) << c.name;
    }

    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "Song"));
    TAbstrMusicObject* inner = Make(kBox, "Part");
    root->AddChild(inner, nullptr, cpLast);
    inner->AddChild(Make(kLeaf, "a"), nullptr, cpLast);
    // The single-instance child sits between "a" and "b". The deep copy drops it and keeps the
    // other two in order, each renamed.
    inner->AddChild(Make(kSingle, "only"), nullptr, cpLast);
    inner->AddChild(Make(kLeaf, "b"), nullptr, cpLast);
    const int signalCount = SignalsOf(root.get());
    std::unique_ptr<TAbstrMusicObject> copy(root->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_FALSE(copy->HasViews());
    ASSERT_EQ(ChildNames(copy.get()), QStringList({"Copy of Part"}));
    TAbstrMusicObject* innerCopy = static_cast<TMusicContainer*>(copy.get())->GetChild(0);
    EXPECT_EQ(innerCopy->GetParent(), copy.get());
    EXPECT_EQ(ChildNames(innerCopy), QStringList({"Copy of a", "Copy of b"}));
    // Cloning a subtree signals neither the original root nor the copy.
    EXPECT_EQ(SignalsOf(root.get()), signalCount);
    EXPECT_EQ(SignalsOf(copy.get()), 0) << "copying sends no signal";

    std::unique_ptr<TAbstrMusicObject> single(Make(kSingle, "only"));
    // Cloning a single-instance node by itself also yields null.
    EXPECT_EQ(single->Clone(), nullptr);
}

TEST_F(FactoryTest, AGroupWhoseKindCannotBeCopiedIsNotCopied)
{
    // The base answers null to Clone, as a group that is never copied does.
    auto* group = new TMusicContainer(nullptr);
    // The group's parameter object is given the "GRUP" type id and container and algorithm flags.
    group->SetParameters(new TKVParameters(nullptr, kvTypeId("GRUP"), obfContainer | obfAlgorithm));
    group->AddChild(Make(kLeaf, "a"), nullptr, cpLast);
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "Song"));
    root->AddChild(group, nullptr, cpLast);
    root->AddChild(Make(kLeaf, "b"), nullptr, cpLast);
    // Because the group's Clone returns null, the root's copy leaves the group out along with its
    // child. Only "Copy of b" remains.
    EXPECT_EQ(group->Clone(), nullptr);
    std::unique_ptr<TAbstrMusicObject> copy(root->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ChildNames(copy.get()), QStringList({"Copy of b"}));
}

TEST_F(FactoryTest, TheComposeWalkSavesTheEnvironmentAroundNestedContainers)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    TAbstrMusicObject* a = Make(kLeaf, "a");
    TAbstrMusicObject* inner = Make(kBox, "inner");
    TAbstrMusicObject* b = Make(kLeaf, "b");
    TAbstrMusicObject* off = Make(kLeaf, "off");
    root->AddChild(a, nullptr, cpLast);
    root->AddChild(inner, nullptr, cpLast);
    inner->AddChild(b, nullptr, cpLast);
    root->AddChild(off, nullptr, cpLast);
    // Ids are given in tree order: root 1, a 2, inner 3, b 4, off 5, so the log reads as a path
    // through the tree.
    int id = 1;
    for (TAbstrMusicObject* node : {root.get(), a, inner, b, off})
        node->GetParameters()->SetDataID(id++);
    off->GetParameters()->SetCompositionState(TAbstrParameters::csInactive, 0);

    LoggingEnvironment env;
    // PreCompose reaches all five nodes, including "off", whose composition state is inactive.
    root->PreCompose(env, 0, 960);
    EXPECT_EQ(env.Log, QStringList({"pre 1", "pre 2", "pre 3", "pre 4", "pre 5"}));
    env.Log.clear();
    root->Compose(env, 0);
    // Compose skips the inactive "off". A push comes just before the nested container composes and
    // a pop after its child, and one more pop closes the root's walk.
    EXPECT_EQ(env.Log, QStringList({"compose 1", "compose 2", "push", "compose 3", "compose 4", "pop", "pop"}));
    env.Log.clear();
    root->PostCompose(env, 960);
    // PostCompose also leaves out the inactive node 5.
    EXPECT_EQ(env.Log, QStringList({"post 1", "post 2", "post 3", "post 4"}));

    // An inactive container keeps its children from composing.
    inner->GetParameters()->SetCompositionState(TAbstrParameters::csInactive, 0);
    env.Log.clear();
    root->Compose(env, 0);
    // The nested container still pushes and pops, but neither it nor its child "b" logs a compose.
    EXPECT_EQ(env.Log, QStringList({"compose 1", "compose 2", "push", "pop", "pop"}));

    // A root without a parameter object still composes its children.
    std::unique_ptr<TAbstrMusicObject> bare(Factory->NewMusicObjectOfKind(1));
    TAbstrMusicObject* c = Make(kLeaf, "c");
    c->GetParameters()->SetDataID(9);
    bare->AddChild(c, nullptr, cpLast);
    env.Log.clear();
    bare->Compose(env, 0);
    // The parameterless root logs no compose of its own, yet "c" composes and the closing pop
    // still happens.
    EXPECT_EQ(env.Log, QStringList({"compose 9", "pop"}));
}

TEST_F(FactoryTest, CollectingParametersAndObjects)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    TAbstrMusicObject* a = Make(kTrack, "a");
    // This container has no parameter object, so it appears among collected objects but adds
    // nothing to collected parameters.
    TAbstrMusicObject* inner = Factory->NewMusicObjectOfKind(1);
    TAbstrMusicObject* b = Make(kLeaf, "b");
    root->AddChild(a, nullptr, cpLast);
    root->AddChild(inner, nullptr, cpLast);
    inner->AddChild(b, nullptr, cpLast);

    struct Case {
        const char* name;
        int mask;
        TParametersVector expected;
    } cases[] = {
        {"all", 0, {root->GetParameters(), a->GetParameters(), b->GetParameters()}},
        {"note tracks", obfNoteTrack, {a->GetParameters()}},
        {"children's own, or their subtree's", -1, {a->GetParameters(), b->GetParameters()}},
    };
    for (const Case& c : cases) {
        TParametersVector found;
        // Each case starts from an empty vector, so the comparison checks exactly what
        // CollectParameters appended.
        root->CollectParameters(found, c.mask);
        EXPECT_EQ(found, c.expected) << c.name;
    }
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    // CollectObjects lists every node in tree order, including the one without parameters.
    EXPECT_EQ(nodes, (std::vector<TAbstrMusicObject*>{root.get(), a, inner, b}));
}

TEST_F(FactoryTest, ViewSlotsAndRefresh)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    auto* node = static_cast<TMusicObject*>(root.get());
    TAbstrMusicObject* child = Make(kLeaf, "child");
    root->AddChild(child, nullptr, cpLast);
    EXPECT_FALSE(root->HasViews());

    Factory->OpenView(root.get(), 1);
    Factory->OpenView(root.get(), 0);
    // Opening index 1 again reuses the existing view, so two views exist and the slot count is 2.
    Factory->OpenView(root.get(), 1);  // brought to the front, not made twice
    TAbstrMusicForm* general = root->FindView(1);
    TAbstrMusicForm* other = root->FindView(0);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(node->GetViewSlotCount(), 2);
    EXPECT_EQ(root->FindView(5), nullptr);

    QWidget hidden;
    // Both slots are already taken, so the first AddView grows the array to four slots. The same
    // widget added a second time takes the next free slot.
    root->AddView(&hidden);
    root->AddView(&hidden);
    EXPECT_EQ(node->GetViewSlotCount(), 4) << "a full array grows by two slots";
    // The general view is also registered on the child, so one RefreshViews of the root reaches it
    // twice.
    child->AddView(general);

    const int generalBefore = general->property("refreshCount").toInt();
    const int otherBefore = other->property("refreshCount").toInt();
    root->RefreshViews();
    EXPECT_EQ(general->property("refreshCount").toInt(), generalBefore + 2) << "the child's and the root's";
    EXPECT_EQ(other->property("refreshCount").toInt(), otherBefore + 1);
    // Once hidden, "other" is skipped by the next refresh, and its count stays at one more than
    // before.
    other->hide();
    root->RefreshViews();
    EXPECT_EQ(other->property("refreshCount").toInt(), otherBefore + 1) << "hidden views are not refreshed";

    root->RemoveView(&hidden);
    // Closing a view removes it from the root's slots without shrinking the array.
    other->close();  // a closing view leaves its root
    EXPECT_EQ(root->FindView(0), nullptr);
    EXPECT_EQ(node->GetViewSlotCount(), 4) << "the slots stay";
    child->RemoveView(general);

    // QPointer becomes null if the form is deleted. The check accepts either deletion or a form
    // that is no longer visible once the tree is freed.
    QPointer<TAbstrMusicForm> watched(general);
    root.reset();
    EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << "deleting the tree closes its views";
}

TEST_F(FactoryTest, TheNameRecordByteByByte)
{
    std::unique_ptr<TAbstrMusicObject> leaf(Make(kLeaf, "Ab"));
    // The record starts with a four-byte length that counts the terminating zero: "Ab" gives 3. An
    // empty name gives length 1 and a lone zero.
    EXPECT_EQ(streamOf(leaf.get()), bytesOf({3, 0, 0, 0, 'A', 'b', 0}));
    leaf->SetName(QString());
    EXPECT_EQ(streamOf(leaf.get()), bytesOf({1, 0, 0, 0, 0}));

    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "Ab"));
    // A root adds the marker and a four-byte slot count after its name. With no views open the
    // count is zero.
    EXPECT_EQ(streamOf(root.get()), bytesOf({3, 0, 0, 0, 'A', 'b', 0, 'X', 'X', 'x', '0', 0, 0, 0, 0}));

    // The general editor (index 1) in the first slot; the other one closed.
    Factory->OpenView(root.get(), 1);
    Factory->OpenView(root.get(), 0);
    root->FindView(0)->close();
    const QByteArray withViews = streamOf(root.get());
    // Two slots are written. The open general editor contributes its tag and a five-byte state,
    // and the closed slot is written as zero bytes.
    EXPECT_EQ(withViews, bytesOf({3, 0, 0, 0, 'A', 'b', 0, 'X', 'X', 'x', '0', 2, 0, 0, 0,
                                  'g', 'e', 'n', '0', 5, 0, 0, 0, 'V', 'I', 'E', 'W', '1',
                                  0, 0, 0, 0, 0, 0, 0, 0}));

    TAbstrMusicObject* child = Make(kBox, "Inner");
    root->AddChild(child, nullptr, cpLast);
    // A child container writes only its name record, without marker or slots.
    EXPECT_EQ(streamOf(child), bytesOf({6, 0, 0, 0, 'I', 'n', 'n', 'e', 'r', 0})) << "only a root adds views";
}

TEST_F(FactoryTest, ReadingTheNameRecordRestoresNameAndViews)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewMusicObjectOfKind(1));
    // The length is 4 but the name "So" ends at the first zero, so "z" is skipped. The record
    // holds one slot whose three-byte state goes to the restored view.
    load(root.get(), bytesOf({4, 0, 0, 0, 'S', 'o', 0, 'z', 'X', 'X', 'x', '0', 1, 0, 0, 0,
                              'g', 'e', 'n', '0', 3, 0, 0, 0, 's', 't', '!'}));
    EXPECT_EQ(root->GetName(), QStringLiteral("So")) << "the name ends at the first zero";
    TAbstrMusicForm* view = root->FindView(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->property("loadedState").toByteArray(), QByteArray("st!"));

    std::unique_ptr<TAbstrMusicObject> leaf(Factory->NewMusicObjectOfKind(0));
    // A leaf stops after its name, ignoring the marker and the trailing byte.
    load(leaf.get(), bytesOf({2, 0, 0, 0, 'L', 0, 'X', 'X', 'x', '0', 9}));
    EXPECT_EQ(leaf->GetName(), QStringLiteral("L")) << "a leaf reads the name only";

    std::unique_ptr<TAbstrMusicObject> other(Factory->NewMusicObjectOfKind(1));
    // An unknown marker ends the record, leaving the name read and no views made.
    load(other.get(), bytesOf({2, 0, 0, 0, 'O', 0, 'Z', 'Z', 'Z', 'Z', 1, 2, 3}));
    EXPECT_EQ(other->GetName(), QStringLiteral("O")) << "another marker ends the record";
    EXPECT_FALSE(other->HasViews());
    // Loading an empty array leaves the previous name in place.
    load(other.get(), QByteArray());
    EXPECT_EQ(other->GetName(), QStringLiteral("O")) << "an empty record changes nothing";
}

TEST_F(FactoryTest, ADamagedNameRecordIsRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"length beyond the bytes", bytesOf({9, 0, 0, 0, 'A', 0})},
        {"negative length", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'A'})},
        {"length field cut short", bytesOf({1, 0})},
        {"marker cut short", bytesOf({1, 0, 0, 0, 0, 'X', 'X'})},
        {"slot count beyond the bytes", bytesOf({1, 0, 0, 0, 0, 'X', 'X', 'x', '0', 0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative slot count", bytesOf({1, 0, 0, 0, 0, 'X', 'X', 'x', '0', 0xFF, 0xFF, 0xFF, 0xFF})},
        {"state beyond the bytes",
         bytesOf({1, 0, 0, 0, 0, 'X', 'X', 'x', '0', 1, 0, 0, 0, 'g', 'e', 'n', '0', 100, 0, 0, 0, 1})},
    };
    // Every damaged record throws EStreamError, and no view is left on the root afterwards.
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewMusicObjectOfKind(1));
        root->SetName(QStringLiteral("kept"));
        EXPECT_THROW(load(root.get(), c.bytes), EStreamError) << c.name;
        EXPECT_FALSE(root->HasViews()) << c.name;
    }
}

TEST_F(FactoryTest, ParametersHandedOverAreOwnedOnce)
{
    std::unique_ptr<TAbstrMusicObject> node(Make(kLeaf, "a"));
    TAbstrParameters* parms = node->GetParameters();
    const int live = LiveCount(kLeaf);
    // Handing a node its own parameter object again keeps it alive and leaves the node as its
    // owner.
    node->SetParameters(parms);
    EXPECT_EQ(node->GetParameters(), parms);
    EXPECT_EQ(LiveCount(kLeaf), live) << "handing back its own object must not free it";
    EXPECT_EQ(parms->GetOwner(), node.get());

    // CreateMusicObject builds a node around a fresh box parameter object. A null parameter object
    // yields null, and NewMusicObjectOfKind(2) yields null.
    std::unique_ptr<TAbstrMusicObject> made(Factory->CreateMusicObject(Factory->CreateParameters(kBox, nullptr)));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsContainer());
    EXPECT_EQ(Factory->CreateMusicObject(nullptr), nullptr);
    EXPECT_EQ(Factory->NewMusicObjectOfKind(2), nullptr);
    // Setting null frees the node's previous parameter object, so one fewer leaf object is alive.
    node->SetParameters(nullptr);
    EXPECT_EQ(LiveCount(kLeaf), live - 1);
}

TEST_F(FactoryTest, SavingWritesTheNodeRecordsInTreeOrder)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "R"));
    root->AddChild(Make(kLeaf, "a"), nullptr, cpLast);
    root->AddChild(Factory->NewMusicObjectOfKind(0), nullptr, cpLast);
    RecordingFiler filer;
    root->Save(filer);
    // Each node opens a record with a DATA block holding its name record, and the container adds a
    // CONT block around its children. Only "a", made with Make, gets a LEAF block after its data.
    EXPECT_EQ(filer.Log, QStringList({"begin 'CNTR' -> 0", "begin 'DATA' -> 1", "write 14", "end 1",
                                      "begin 'CONT' -> 2", "end 2",
                                      "begin 'OBJT' -> 3", "begin 'DATA' -> 4", "write 6", "end 4",
                                      "begin 'LEAF' -> 5", "end 5", "end 3",
                                      "begin 'OBJT' -> 6", "begin 'DATA' -> 7", "write 5", "end 7", "end 6",
                                      "end 0"}));
    // The 14 root bytes are length 2, "R" and its zero, the marker, and a zero slot count. "a"
    // takes 6 bytes, and the unnamed child takes 5.
    EXPECT_EQ(filer.Written, bytesOf({2, 0, 0, 0, 'R', 0, 'X', 'X', 'x', '0', 0, 0, 0, 0,
                                      2, 0, 0, 0, 'a', 0,
                                      1, 0, 0, 0, 0}));
}

TEST_F(FactoryTest, ANodeDrawsItsRowWithItsDisplayRecord)
{
    std::unique_ptr<TAbstrMusicObject> root(Make(kBox, "root"));
    Factory->OpenView(root.get(), 1);
    TAbstrMusicForm* view = root->FindView(1);
    ASSERT_NE(view, nullptr);
    TDataDisplayInfo info;
    // A fresh box reports the default colors checked below.
    root->GetDisplayInfo(info);
    EXPECT_EQ(info.Color, 0xC0C0C0);
    EXPECT_EQ(info.Color2, 0xFFFF00);
    info.Color = 0x123456;
    root->SetDisplayInfo(info);
    QRect row(0, 20, 300, 27);
    // Display uses the stored color and both times. The parameter object records them in "Drawn",
    // with the color as six hex digits, e.g. 0x123456 becomes "123456 240 960".
    root->Display(*view, row, 240, 960);
    QVariant drawn;
    root->GetParameters()->GetAttributeValue(QStringLiteral("Drawn"), drawn);
    EXPECT_EQ(drawn.toString(), QStringLiteral("123456 240 960"));

    std::unique_ptr<TAbstrMusicObject> bare(Factory->NewMusicObjectOfKind(0));
    // An object without a parameter object draws nothing, and the call returns without effect.
    bare->Display(*view, row, 0, 1);  // nothing to draw, nothing happens
}
