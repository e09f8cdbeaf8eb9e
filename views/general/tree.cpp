// The object tree's rows: built from the composition, found again by object,
// and the mute/solo/record panels that stand beside them.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <set>

#include "abstrfactory.h"
#include "childparts.h"
#include "dopanel.h"

namespace {

constexpr int kPanelWidth = 42;
constexpr int kPanelHeight = 27;

}  // namespace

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
