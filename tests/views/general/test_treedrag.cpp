// Dragging on the object tree: a row's drag starting after 30 pixels, and
// the drop of a palette button, of a row of this tree and of a row of another
// composition's view, each checked against the object trees and every open
// view's rows and panels.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "kvdrag.h"
#include "kvwindowmessages.h"
#include "viewfixture.h"

namespace {

// Passes the tree messages on to every open view, as the main window does.
class MessageHub : public QObject {
public:
    // Guarded pointers, so a view that has been deleted reads as null and the loop in event skips
    // it instead of sending to freed memory.
    std::vector<QPointer<TChildForm>> Views;

protected:
    // Every KVMessageEvent is consumed here. Only object-deleted and object-inserted messages are
    // passed on to each live view, with the same wParam and a zero lParam. Other message kinds are
    // dropped, and events that are not messages go to QObject as usual.
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            if (m->Message() == WM_OBJECTDELETED || m->Message() == WM_OBJECTINSERTED)
                for (const QPointer<TChildForm>& view : Views)
                    if (view)
                        kvSendMessage(view.data(), m->Message(), m->WParam, 0);
            return true;
        }
        return QObject::event(e);
    }
};

// The starting tree is root with A, G and B, where G is a container holding x. Each case compares
// child names against this order.
class TreeDrag : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Tree messages sent to the hub reach every view listed in Views. TearDown clears the main
        // form again before the base fixture tears down.
        kvSetMainForm(&Hub);
        A = Track(QStringLiteral("A"));
        G = Group(QStringLiteral("G"));
        X = Track(QStringLiteral("x"), G);
        B = Track(QStringLiteral("B"));
        Open();
        // Form exists only after Open, so it can be registered with the hub here and not earlier.
        Hub.Views.push_back(Form);
        // The factory puts a new algorithm first in a container, else
        // before the target.
        Factory.MakeComponent = [](TAbstrMusicObject* target) -> TAbstrMusicObject* {
            // A container target gets the new algorithm as its first child. Any other target gets
            // it placed just before itself in its parent, which is how a drop on B yields A, G,
            // algo, B.
            auto* obj = new FakeObject(QStringLiteral("algo"), false, new FakeParms(obfAlgorithm));
            if (target->IsContainer())
                target->AddChild(obj, nullptr, cpFirst);
            else
                target->GetParent()->AddChild(obj, target, cpBefore);
            return obj;
        };
    }
    // Other views are deleted before the compositions they show. Deleting a QPointer that is
    // already null deletes nothing.
    void TearDown() override
    {
        for (QPointer<TChildForm>& view : Others)
            delete view.data();
        for (FakeObject* root : OtherRoots)
            delete root;
        kvSetMainForm(nullptr);
        ViewFixture::TearDown();
    }

    // Another composition U with tracks u1, u2, shown in two views.
    void OpenOther()
    {
        // Only the root of the temporary composition is kept. It is recorded in OtherRoots so
        // TearDown frees it.
        U = FakeComposition(96000).Root;
        U->Name = QStringLiteral("Other");
        OtherRoots.push_back(U);
        U1 = new FakeObject(QStringLiteral("u1"), false, new FakeParms(obfNoteTrack));
        U->Add(U1);
        U->Add(new FakeObject(QStringLiteral("u2"), false, new FakeParms(obfNoteTrack)));
        // Indices 0 and 1 give two views of U. Both are registered with the hub, so messages about
        // U reach each of them.
        for (int index = 0; index < 2; ++index) {
            auto* view = new TChildForm(&Factory, index, U);
            view->resize(700, 300);
            view->show();
            Others.push_back(view);
            Hub.Views.push_back(view);
        }
        // Pending show and layout events are processed first, then the views are refreshed, then
        // events are processed again so the rows exist before any test reads them.
        Settle();
        U->RefreshViews();
        Settle();
    }

    // A second view of this view's composition.
    TChildForm* OpenSecondView()
    {
        // Index 1 makes this a second view of Root, next to Form. It is registered in Others and
        // Hub, so the mirror check and message forwarding cover it.
        auto* second = new TChildForm(&Factory, 1, Root);
        Others.push_back(second);
        Hub.Views.push_back(second);
        second->show();
        Root->RefreshViews();
        Settle();
        return second;
    }

    // visualItemRect is in viewport coordinates, so the centre can be used directly as a drop or
    // press point on that tree's viewport.
    QPoint At(TChildForm* view, TAbstrMusicObject* obj)
    {
        TChildFormProbe probe{*view};
        return probe.Tree()->visualItemRect(probe.Row(obj)).center();
    }
    // A point 3 pixels above the bottom edge of the viewport. The palette case treats it as lying
    // below every row.
    QPoint BelowAllRows() { return QPoint(20, Probe().Tree()->viewport()->height() - 3); }

    // A drop on this view's tree as the window system delivers it: the
    // drag enters, and the widget that accepted it gets the drop.
    void Drop(QMimeData* data, const QPoint& at) { DropOn(Form, data, at); }
    // The drop event does not take ownership of the mime data, so the unique_ptr frees it after
    // both events. The enter must be accepted first, because the drop goes to the widget that
    // accepted the drag.
    static void DropOn(TChildForm* view, QMimeData* data, const QPoint& at)
    {
        std::unique_ptr<QMimeData> owned(data);
        QWidget* viewport = TChildFormProbe{*view}.Tree()->viewport();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, owned.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), actions, owned.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // Children in their stored order, so the comparisons also check where a moved or inserted
    // child landed.
    static std::vector<QString> Names(FakeObject* parent)
    {
        std::vector<QString> names;
        for (FakeObject* child : parent->Children)
            names.push_back(child->Name);
        return names;
    }
    static std::vector<QString> L(std::initializer_list<const char*> names)
    {
        std::vector<QString> out;
        for (const char* n : names)
            out.push_back(QString::fromLatin1(n));
        return out;
    }
    // Every open view's rows equal its tree, and its panels its parameters.
    void ExpectEveryViewMirrorsItsTree()
    {
        // Form and every other open view are checked in the same way.
        std::vector<TChildForm*> views{Form.data()};
        for (QPointer<TChildForm>& view : Others)
            views.push_back(view.data());
        for (TChildForm* view : views) {
            TChildFormProbe probe{*view};
            std::vector<TAbstrMusicObject*> objects;
            // The row list must equal the object list element by element. Both the set of rows and
            // their order must match the tree.
            view->GetRootObject()->CollectObjects(objects);
            EXPECT_EQ(probe.Rows(), objects) << view->GetRootName().toStdString();
            for (TAbstrMusicObject* obj : objects) {
                QTreeWidgetItem* row = probe.Row(obj);
                ASSERT_NE(row, nullptr);
                TAbstrMusicObject* parent = obj->GetParent();
                // The root has no parent, so its row must be top-level, meaning row->parent() is
                // null. Every other row must hang under its parent object's row.
                EXPECT_EQ(parent ? probe.Row(parent) : nullptr, row->parent());
            }
            TParametersVector parms;  // the root's row has no panel
            view->GetRootObject()->CollectParameters(parms, 0);
            EXPECT_EQ(probe.PanelCount() + 1, parms.size()) << view->GetRootName().toStdString();
        }
    }

    MessageHub Hub;
    FakeObject *A = nullptr, *G = nullptr, *X = nullptr, *B = nullptr;
    FakeObject *U = nullptr, *U1 = nullptr;
    std::vector<QPointer<TChildForm>> Others;
    std::vector<FakeObject*> OtherRoots;
};

TEST_F(TreeDrag, APaletteButtonInsertsItsAlgorithmWhereItIsDropped)
{
    struct Case {
        const char* name;
        const char* on;  // the row dropped on; null: below all rows
        std::vector<QString> rootChildren, groupChildren;
    } cases[] = {
        {"on a track: before it", "B", L({"A", "G", "algo", "B"}), L({"x"})},
        {"on a container: its first child", "G", L({"A", "G", "B"}), L({"algo", "x"})},
        {"below all rows: into the root", nullptr, L({"algo", "A", "G", "B"}), L({"x"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeObject* on = nullptr;
        // The case's name is matched against A, G and B. A null name leaves on null, which makes
        // the drop land below all rows.
        for (FakeObject* obj : {A, G, B})
            if (c.on && obj->Name == QLatin1String(c.on))
                on = obj;
        // Reset on each pass, so the check for 4711 proves that this drop made the insertion.
        Factory.InsertedAlgorithm = 0;
        Drop(kvAlgorithmIdMime(4711), on ? At(Form, on) : BelowAllRows());
        EXPECT_EQ(Factory.InsertedAlgorithm, 4711);
        EXPECT_EQ(Names(Root), c.rootChildren);
        EXPECT_EQ(Names(G), c.groupChildren);
        ASSERT_NE(Form->GetSelectedObject(), nullptr);
        EXPECT_EQ(Form->GetSelectedObject()->GetName(), QStringLiteral("algo"));
        ExpectEveryViewMirrorsItsTree();
        // The inserted algorithm is removed again, so every case starts from A, G, B. The deletion
        // message goes out through the hub before the object is freed.
        TAbstrMusicObject* algo = Form->GetSelectedObject();
        kvSendMessage(&Hub, WM_OBJECTDELETED, intptr_t(algo), 0);
        delete algo;
    }
}

TEST_F(TreeDrag, ARowDroppedOnItsOwnTreeMovesAsTheRulesSay)
{
    // The fixed-position track is moved to the root's head and the views are refreshed, so the
    // tree starts as tempo, A, G, B.
    FakeObject* fixed = Track(QStringLiteral("tempo"), nullptr, obfFixedPosition);
    Root->RemoveChild(fixed);
    Root->AddChild(fixed, nullptr, cpFirst);
    Root->RefreshViews();
    Settle();
    struct Case {
        const char* name;
        FakeObject* dragged;
        FakeObject* on;
        std::vector<QString> rootChildren, groupChildren;
        const char* message;
    } cases[] = {
        {"a container on its own child", G, X, L({"tempo", "A", "G", "B"}), L({"x"}),
         "Cannot add component to it's own sub-component!"},
        {"a track on a leaf goes before it", B, A, L({"tempo", "B", "A", "G"}), L({"x"}), nullptr},
        {"a track on a container goes to its head", A, G, L({"tempo", "B", "G"}), L({"A", "x"}), nullptr},
        {"the root: nothing", Root, B, L({"tempo", "B", "G"}), L({"A", "x"}), nullptr},
        {"a fixed object: nothing", fixed, B, L({"tempo", "B", "G"}), L({"A", "x"}), nullptr},
        {"onto the fixed block: nothing", B, fixed, L({"tempo", "B", "G"}), L({"A", "x"}), nullptr},
    };
    // The cases build on one another. B on A gives tempo, B, A, G. Then A on G moves A to G's
    // head, giving tempo, B, G with G holding A, x. The remaining cases must leave that tree
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink.Messages.clear();
        Sink.Beeps = 0;
        Drop(kvTreeRowMime(Form.data(), c.dragged), At(Form, c.on));
        EXPECT_EQ(Names(Root), c.rootChildren);
        EXPECT_EQ(Names(G), c.groupChildren);
        if (c.message) {
            EXPECT_EQ(Sink.Messages, QStringList{QString::fromLatin1(c.message)});
            EXPECT_EQ(Sink.Beeps, 1);
        } else {
            EXPECT_TRUE(Sink.Messages.isEmpty());
        }
        ExpectEveryViewMirrorsItsTree();
    }
    // A was moved by the third case. The later cases move nothing and leave the selection where it
    // was.
    EXPECT_EQ(Form->GetSelectedObject(), A);  // the last object moved
}

TEST_F(TreeDrag, ATrackFromAnotherCompositionMovesOverAndLeavesItsViews)
{
    OpenOther();
    // Reset so that the check counts only the stops made by this move.
    Engine.Stops = 0;
    // u1 is dragged from the other composition's first view and dropped on B. As with any track
    // target, it lands just before B.
    Drop(kvTreeRowMime(Others[0].data(), U1), At(Form, B));
    EXPECT_EQ(Names(Root), L({"A", "G", "u1", "B"}));
    EXPECT_EQ(Names(U), L({"u2"}));
    EXPECT_EQ(Form->GetSelectedObject(), U1);
    EXPECT_GE(Engine.Stops, 2);  // both compositions stopped
    ExpectEveryViewMirrorsItsTree();

    // Back onto the other composition's container head, through its second view.
    Probe().Tree()->setCurrentItem(Probe().Row(U1));
    // U is the other composition's root and a container, so u1 goes to its head, before u2. It is
    // dropped through the second view of U, which shows that any open view of the target accepts
    // it.
    DropOn(Others[1], kvTreeRowMime(Form.data(), U1), At(Others[1], U));
    EXPECT_EQ(Names(Root), L({"A", "G", "B"}));
    EXPECT_EQ(Names(U), L({"u1", "u2"}));
    ExpectEveryViewMirrorsItsTree();
}

TEST_F(TreeDrag, RootsFixedObjectsAndStaleTokensOfOtherViews)
{
    OpenOther();
    // The fixed track is added after u1 and u2, which is why U's expected names end with tempo.
    FakeObject* fixed = new FakeObject(QStringLiteral("tempo"), false, new FakeParms(obfFixedPosition));
    U->Add(fixed);
    U->RefreshViews();
    Settle();
    struct Case {
        const char* name;
        const void* view;
        const void* object;
        int beeps;
    } cases[] = {
        {"the other composition's root beeps", Others[0].data(), U, 1},
        {"a fixed object: nothing", Others[0].data(), fixed, 0},
        {"a view that is not open: nothing", reinterpret_cast<void*>(quintptr(0x1234)), U1, 0},
        {"an object without a row there: nothing", Others[0].data(), reinterpret_cast<void*>(quintptr(0x10)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink.Beeps = 0;
        // Each token is dropped on A. In no case may either tree change; only the beep count
        // differs between cases.
        Drop(kvTreeRowMime(c.view, c.object), At(Form, A));
        EXPECT_EQ(Sink.Beeps, c.beeps);
        EXPECT_EQ(Names(Root), L({"A", "G", "B"}));
        EXPECT_EQ(Names(U), L({"u1", "u2", "tempo"}));
        ExpectEveryViewMirrorsItsTree();
    }
    // A second view of this composition: its row is found there, but it is
    // the same composition, so nothing moves.
    TChildForm* second = OpenSecondView();
    // The row is found through the second view. Because both views show Root, the root's order
    // stays A, G, B.
    Drop(kvTreeRowMime(second, B), At(Form, A));
    EXPECT_EQ(Names(Root), L({"A", "G", "B"}));
}

TEST_F(TreeDrag, ARowIsDraggedOnceTheMouseHasMovedThirtyPixels)
{
    std::vector<QByteArray> dragged;
    TAbstrMusicObject* selectedWhileDragged = nullptr;
    // The runner records the dragged row payload and the selection at drag time. It returns
    // IgnoreAction, so no drop follows. The previous runner is restored at the end.
    const TDragRunner previous = kvSetDragRunner([&](QWidget*, QMimeData* data) {
        dragged.push_back(data->data(QString::fromLatin1(kTreeRowMimeType)));
        selectedWhileDragged = Form->GetSelectedObject();
        return Qt::IgnoreAction;
    });
    QWidget* viewport = Probe().Tree()->viewport();
    struct Case {
        const char* name;
        QPoint moved;
        bool drags;
    } cases[] = {
        {"29 pixels down", QPoint(0, 29), false},
        {"29 pixels right", QPoint(29, 0), false},
        {"30 pixels down", QPoint(0, 30), true},
        {"30 pixels left and up", QPoint(-30, -5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dragged.clear();
        // The press is 40 pixels right of G's row centre, which still lies on G's row.
        const QPoint from = At(Form, G) + QPoint(40, 0);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        // A move with the left button held, sent straight to the viewport. Moves of 29 pixels
        // along one axis must not start a drag, while 30 pixels along either axis, in any
        // direction, must.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + c.moved), viewport->mapToGlobal(QPointF(from + c.moved)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + c.moved);
        ASSERT_EQ(dragged.size(), c.drags ? 1u : 0u);
        if (c.drags) {
            // The expected payload is built by the same helper that a drop uses, for this view and
            // G.
            std::unique_ptr<QMimeData> data(kvTreeRowMime(Form.data(), G));
            EXPECT_EQ(dragged[0], data->data(QString::fromLatin1(kTreeRowMimeType)));
            // The press has already made G the selection by the time the drag runner is called.
            EXPECT_EQ(selectedWhileDragged, G);
        }
    }
    // A right button drags nothing.
    dragged.clear();
    const QPoint from = At(Form, A);
    // The same 60-pixel move with only the right button held must never reach the drag runner.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 60)), viewport->mapToGlobal(QPointF(from)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, from);
    EXPECT_TRUE(dragged.empty());
    kvSetDragRunner(previous);
}

TEST_F(TreeDrag, AnObjectInsertedThroughAnotherViewGetsItsRowHereToo)
{
    OpenSecondView();
    auto* group = new FakeObject(QStringLiteral("new"), true, new FakeParms(obfContainer));
    group->Add(new FakeObject(QStringLiteral("inner"), false, new FakeParms(obfNoteTrack)));
    G->Add(group);
    // inner was added before the message was sent. The single insertion message for group must
    // therefore give both views rows for group and for inner.
    kvSendMessage(&Hub, WM_OBJECTINSERTED, intptr_t(group), 0);
    ExpectEveryViewMirrorsItsTree();
}

}  // namespace
