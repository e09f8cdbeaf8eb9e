// The object tree's rows: built from the composition, found again by object,
// and the mute/solo/record panels that stand beside them.
#include <QCoreApplication>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <set>

#include "abstrfactory.h"
#include "ansitext.h"
#include "childparts.h"
#include "dopanel.h"
#include "kvdrag.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"

namespace {

constexpr int kPanelWidth = 42;
constexpr int kPanelHeight = 27;
constexpr int kDragThreshold = 30;  // pixels the mouse moves before a row is dragged

bool keepsItsPlace(TAbstrMusicObject* obj)
{
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    return parms && (parms->GetParmTypeFlags() & obfFixedPosition);
}

}  // namespace

// Once the project file is written, each object's name is the one the file
// holds: a character the file could not store (a name from a MIDI file, a
// template's file name, the database) is its "?" in the object and its row
// too, as it will be when the project is opened again. The composition's
// own name is its file's name, which opening gives it again, so it stays.
// A save that failed, or wrote no project file, changes no name.
void TChildForm::KeepNamesAsStored()
{
    if (!FRoot || !FRoot->GetFileName().endsWith(QLatin1String(".kvp"), Qt::CaseInsensitive))
        return;
    QVariant changed;
    FRoot->GetAttributeValue(QStringLiteral("Changed"), changed);
    if (changed.toBool())
        return;
    std::vector<TAbstrMusicObject*> objects;
    FRoot->CollectObjects(objects);
    for (TAbstrMusicObject* obj : objects) {
        if (obj == FRoot)
            continue;
        const QString stored = kvAsStored(obj->GetName());
        if (stored != obj->GetName())
            obj->SetName(stored);
    }
    RefreshRowNames();
}

// Every row shows its object's name as it is now.
void TChildForm::RefreshRowNames()
{
    const QSignalBlocker quiet(TreeView);
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (TAbstrMusicObject* obj = ObjectOf(*it); obj && (*it)->text(0) != obj->GetName())
            (*it)->setText(0, obj->GetName());
}

void TChildForm::RebuildView()
{
    if (!FRoot)
        return;
    UpdateCaption();
    TAbstrMusicObject* selected = GetSelectedObject();
    RefreshTiming();

    const QSignalBlocker block(TreeView);
    TreeView->clear();
    FLastTopItem = nullptr;
    DropStalePanels();
    QTreeWidgetItem* rootRow = NewRow(FRoot);
    TreeView->addTopLevelItem(rootRow);
    TreeView->setCurrentItem(rootRow);
    AddChildNodes(FRoot);
    TreeView->expandAll();

    SelectObject(selected);
    if (FRestorePending) {
        if (TreeView->topLevelItemCount() > 0)
            TreeView->scrollToTop();
        if (!FExpandedStates.empty()) {
            const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
            const size_t n = std::min(rows.size(), FExpandedStates.size());
            for (size_t i = 0; i < n; ++i) {
                const bool isRootRow = rows[i]->parent() == nullptr;
                if (!isRootRow || FExpandedStates[i])
                    rows[i]->setExpanded(FExpandedStates[i]);
            }
        }
        FExpandedStates.clear();
        FRestorePending = false;
    }
    TreeView->setEnabled(true);
    TreeViewChange();  // the signals were held back while the rows were made
    InvalidateTree();
}

TAbstrMusicObject* TChildForm::ObjectOf(QTreeWidgetItem* item) const
{
    return item ? reinterpret_cast<TAbstrMusicObject*>(item->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

QTreeWidgetItem* TChildForm::SelectedItem() const
{
    QTreeWidgetItem* item = TreeView->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

std::vector<QTreeWidgetItem*> TChildForm::RowsInDisplayOrder() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        rows.push_back(*it);
    return rows;
}

QTreeWidgetItem* TChildForm::FindNode(TAbstrMusicObject* obj) const
{
    if (!obj)
        return nullptr;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (ObjectOf(*it) == obj)
            return *it;
    return nullptr;
}

int TChildForm::NodeIndex(QTreeWidgetItem* item) const
{
    int i = 0;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it, ++i)
        if (*it == item)
            return i;
    return -1;
}

QTreeWidgetItem* TChildForm::NewRow(TAbstrMusicObject* obj)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, obj->GetName());
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(obj)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

void TChildForm::AddObjectNode(TAbstrMusicObject* obj)
{
    QTreeWidgetItem* item = NewRow(obj);
    if (QTreeWidgetItem* parentRow = FindNode(obj->GetParent()))
        parentRow->addChild(item);
    else
        TreeView->addTopLevelItem(item);
    AddInstrumentPanel(obj);
}

void TChildForm::AddChildNodes(TAbstrMusicObject* obj)
{
    std::vector<TAbstrMusicObject*> all;
    obj->CollectObjects(all);
    for (TAbstrMusicObject* o : all)
        if (o && o != obj && !FindNode(o))
            AddObjectNode(o);
}

void TChildForm::AddInstrumentPanel(TAbstrMusicObject* obj)
{
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    for (InstrDisplay* record : FInstrDisplays)
        if (record->Parameters == parms)
            return;
    auto* record = new InstrDisplay;
    record->Parameters = parms;
    record->Panel = new TDOPanel(InstrPanel, parms);
    record->Panel->setGeometry(1, 0, kPanelWidth, kPanelHeight);
    record->Panel->setToolTip(QString::fromLatin1(kPanelHint));
    // A left click steps the object's mode, which its block keeps: that is
    // unsaved work. A right click only opens the instrument. The mode before
    // the click is taken as the press arrives (eventFilter).
    record->Panel->installEventFilter(this);
    record->Panel->OnLockChange = [this](TDOPanel* panel) {
        if (QTreeWidgetItem* item = TreeView->itemAt(QPoint(10, panel->y() + 10)))
            TreeView->setCurrentItem(item);
        if (panel->GetMode() != FPanelModeAtPress)
            MarkChanged();
    };
    if (FInstrDisplays.empty())
        InstrPanel->setFixedWidth(kPanelWidth + 4);
    FInstrDisplays.push_back(record);
}

void TChildForm::RemoveInstrumentPanels(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        RemoveInstrumentPanels(item->child(i));
    TAbstrMusicObject* obj = ObjectOf(item);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    for (auto it = FInstrDisplays.begin(); it != FInstrDisplays.end(); ++it) {
        if ((*it)->Parameters == parms) {
            delete (*it)->Panel;
            delete *it;
            FInstrDisplays.erase(it);
            break;
        }
    }
}

void TChildForm::RemoveAllInstrumentPanels()
{
    for (InstrDisplay* record : FInstrDisplays) {
        delete record->Panel;
        delete record;
    }
    FInstrDisplays.clear();
}

// Panels whose parameters left the composition without a message would
// otherwise keep pointers to freed objects; a rebuild lets them go.
void TChildForm::DropStalePanels()
{
    TParametersVector all;
    if (FRoot)
        FRoot->CollectParameters(all, 0);
    const std::set<TAbstrParameters*> live(all.begin(), all.end());
    for (auto it = FInstrDisplays.begin(); it != FInstrDisplays.end();) {
        if (live.count((*it)->Parameters)) {
            ++it;
            continue;
        }
        delete (*it)->Panel;
        delete *it;
        it = FInstrDisplays.erase(it);
    }
}

void TChildForm::TreeViewChange()
{
    if (QTreeWidgetItem* item = SelectedItem())
        FCurrentObject = ObjectOf(item);
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    FEventEditing = parms && !(parms->GetParmTypeFlags() & obfNoteTrack) &&
                    parms->GetTMEPropertyCount() > 0;
    FSelectedEvent = nullptr;
    FFrame.X1 = -1;
}

bool TChildForm::RowIsShown(QTreeWidgetItem* item) const
{
    if (!item || item->isHidden())
        return false;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        if (!p->isExpanded() || p->isHidden())
            return false;
    return true;
}

// The row rectangle handed to objects: the whole width of the tree, from the
// row's top to its bottom edge, bottom() being the last pixel row of its band.
QRect TChildForm::RowRect(QTreeWidgetItem* item) const
{
    const QRect r = TreeView->visualItemRect(item);
    if (!r.isValid())
        return QRect();
    return QRect(QPoint(0, r.top()), QPoint(TreeView->viewport()->width() - 1, r.top() + r.height()));
}

void TChildForm::InvalidateTree()
{
    FTimeLineDirty = true;
    TreeView->viewport()->update();
    Image1->update();
}

void TChildForm::ClearTimeLine()
{
    if (!FBitmap.isNull())
        FBitmap.fill(Qt::white);
    InvalidateTree();
}

// Every general view of the process, so that a dropped row's token is looked
// up before anything it names is used.
std::vector<TChildForm*>& TChildForm::OpenViews()
{
    static std::vector<TChildForm*> views;
    return views;
}

int TChildForm::FixedRowBound(TAbstrMusicObject* o) const
{
    TParametersVector fixed;
    if (TAbstrMusicObject* root = RootOf(o))
        root->CollectParameters(fixed, obfFixedPosition);
    if (fixed.empty() || !fixed.back())
        return -1;
    return NodeIndex(FindNode(fixed.back()->GetOwner()));
}

void TChildForm::TreeViewMouseDown(QMouseEvent* e)
{
    FDragObject = nullptr;
    if (e->button() != Qt::LeftButton)
        return;
    if (QTreeWidgetItem* item = TreeView->itemAt(e->position().toPoint())) {
        FDragObject = ObjectOf(item);
        FDragStart = e->position().toPoint();
    }
}

bool TChildForm::TreeViewMouseMove(QMouseEvent* e)
{
    if (!FDragObject || !(e->buttons() & Qt::LeftButton))
        return false;
    const QPoint moved = e->position().toPoint() - FDragStart;
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < kDragThreshold)
        return false;
    TreeViewStartDrag();
    return true;
}

void TChildForm::TreeViewStartDrag()
{
    TAbstrMusicObject* obj = FDragObject;
    FDragObject = nullptr;
    QTreeWidgetItem* item = FindNode(obj);
    if (!item)
        return;
    TreeView->setCurrentItem(item);
    {
        KV_CANVAS_SCOPE;
        DrawRow(item);
    }
    QPointer<TChildForm> self(this);
    kvRunDrag(TreeView, kvTreeRowMime(this, obj));
    if (self) {
        FReleaseEndsDrag = true;
        InvalidateTree();
    }
}

void TChildForm::TreeViewDragDrop(const QMimeData* data, const QPoint& at)
{
    if (!FRoot)
        return;
    int uniqueID = 0;
    if (kvReadAlgorithmId(data, uniqueID)) {
        QTreeWidgetItem* row = TreeView->itemAt(at);
        if (!row)
            row = FindNode(FRoot);
        TreeView->setCurrentItem(row);
        InsertAlgorithm(uniqueID);
        return;
    }
    TTreeRowToken token;
    if (!kvReadTreeRow(data, token))
        return;
    TChildForm* source = nullptr;
    for (TChildForm* view : OpenViews())
        if (quintptr(view) == token.View)
            source = view;
    if (!source)
        return;
    TAbstrMusicObject* o = nullptr;
    for (QTreeWidgetItem* row : source->RowsInDisplayOrder())
        if (quintptr(source->ObjectOf(row)) == token.Object)
            o = source->ObjectOf(row);
    if (!o)
        return;
    if (source == this)
        MoveWithinTree(o, at);
    else
        DropFromOtherView(source, o, at);
}

void TChildForm::DropFromOtherView(TChildForm* source, TAbstrMusicObject* o, const QPoint& at)
{
    TAbstrMusicObject* parent = o->GetParent();
    if (!parent) {
        kvBeep();
        return;
    }
    if (keepsItsPlace(o) || RootOf(o) == FRoot)
        return;
    // Both compositions' trees change: no run may walk either.
    Stop();
    source->Stop();
    kvSendMessage(kvMainForm(), WM_OBJECTDELETED, intptr_t(o), 0);
    // Without a main window to pass the message on, the source drops its rows itself.
    if (source->FindNode(o))
        source->HandleMessage(WM_OBJECTDELETED, intptr_t(o));
    // Taken out before anything else runs: from here on no close of the
    // other composition can free it.
    parent->RemoveChild(o);
    QPointer<TChildForm> self(this);
    QCoreApplication::processEvents();
    if (!self || !FRoot) {
        delete o;
        return;
    }
    PlaceDroppedObject(o, at);
    AddInstrumentPanel(o);
    AddChildNodes(o);
    InvalidateTree();
    kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(o), 0);
}

// A dropped object goes to the head of a container, else before the row's
// object; a tree that refuses it keeps it at the end of `fallback`.
void TChildForm::PutAtDropTarget(TAbstrMusicObject* o, TAbstrMusicObject* target, TAbstrMusicObject* fallback)
{
    try {
        if (target->IsContainer())
            target->AddChild(o, nullptr, cpFirst);
        else
            target->GetParent()->AddChild(o, target, cpBefore);
    } catch (...) {
        if (!o->GetParent())
            fallback->AddChild(o, nullptr, cpLast);
    }
    PlaceRow(o);
}

void TChildForm::PlaceDroppedObject(TAbstrMusicObject* o, const QPoint& at)
{
    QTreeWidgetItem* row = TreeView->itemAt(at);
    TAbstrMusicObject* target = row ? ObjectOf(row) : FRoot;
    if (!target || !target->GetParent())
        target = FRoot;
    PutAtDropTarget(o, target, FRoot);
    SelectObject(o);
}

void TChildForm::MoveWithinTree(TAbstrMusicObject* o, const QPoint& at)
{
    TAbstrMusicObject* parent = o->GetParent();
    if (!parent || keepsItsPlace(o))
        return;
    QTreeWidgetItem* row = TreeView->itemAt(at);
    if (!row || NodeIndex(row) <= FixedRowBound(o))
        return;
    TAbstrMusicObject* target = ObjectOf(row);
    if (!target)
        return;
    if (isInSubtree(target, o)) {
        kvBeep();
        kvShowMessage(QString::fromLatin1(kOwnSubComponent));
        return;
    }
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = FindNode(o);
    const bool expanded = item && item->isExpanded();
    parent->RemoveChild(o);
    PutAtDropTarget(o, target, parent);
    SelectObject(o);
    if (QTreeWidgetItem* moved = FindNode(o))
        moved->setExpanded(expanded);
    InvalidateTree();
}
