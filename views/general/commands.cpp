// The commands of the object tree's popup menu: inserting, copying, deleting,
// renaming and moving objects, their editors, presets, progressions and help.
#include <QTreeWidget>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrundobuffer.h"
#include "ansitext.h"
#include "childparts.h"
#include "editorwatch.h"
#include "helplink.h"
#include "kvmessages.h"
#include "kvpreset.h"
#include "kvwindowmessages.h"
#include "loopeditor.h"
#include "rgseededitor.h"

namespace {

// The view's own help page, beside the topics of the object kinds.
const char* const kViewHelpTopic = "Help\\Korvane5.chm::/General_Editor.htm";

bool hasFlag(TAbstrMusicObject* obj, int flag)
{
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    return parms && (parms->GetParmTypeFlags() & flag);
}

}  // namespace

// Moves (or makes) obj's row so that it stands where obj stands in the
// object tree: under its parent's row, among its siblings in their order.
void TChildForm::PlaceRow(TAbstrMusicObject* obj)
{
    QTreeWidgetItem* item = FindNode(obj);
    const bool expanded = item && item->isExpanded();
    if (item) {
        QTreeWidgetItem* parentRow = item->parent();
        if (parentRow)
            parentRow->removeChild(item);
        else
            TreeView->takeTopLevelItem(TreeView->indexOfTopLevelItem(item));
    } else {
        item = NewRow(obj);
    }
    TAbstrMusicObject* parent = obj->GetParent();
    QTreeWidgetItem* parentRow = FindNode(parent);
    if (!parentRow) {
        TreeView->addTopLevelItem(item);
    } else {
        std::vector<TAbstrMusicObject*> all;
        parent->CollectObjects(all);
        int index = 0;
        for (TAbstrMusicObject* sibling : all) {
            if (sibling == obj)
                break;
            if (sibling && sibling->GetParent() == parent && index < parentRow->childCount() &&
                ObjectOf(parentRow->child(index)) == sibling)
                ++index;
        }
        parentRow->insertChild(index, item);
    }
    item->setExpanded(expanded || item->childCount() == 0);
}

void TChildForm::InsertClick()
{
    Stop();
    if (!FRoot)
        return;
    try {
        QTreeWidgetItem* item = SelectedItem();
        TAbstrMusicObject* target = item ? ObjectOf(item) : FRoot;
        if (!item)
            item = FindNode(FRoot);
        while (target && hasFlag(target, obfFixedPosition)) {
            const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
            const int i = NodeIndex(item);
            if (i < 0 || i + 1 >= int(rows.size()))
                return;
            item = rows[size_t(i) + 1];
            TreeView->setCurrentItem(item);
            target = ObjectOf(item);
        }
        TAbstrMusicObject* obj = FFactory ? FFactory->NewComponent(target) : nullptr;
        if (!obj)
            return;
        if (obj == target && item)
            item->setText(0, obj->GetName());
        else
            PlaceRow(obj);
        AddInstrumentPanel(obj);
        AddChildNodes(obj);
        kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(obj), 0);
        SelectObject(obj);
        InvalidateTree();
    } catch (...) {
        kvBeep();
    }
}

void TChildForm::InsertAlgorithm(int uniqueID)
{
    if (!FRoot || !FFactory)
        return;
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* target = item ? ObjectOf(item) : FRoot;
    TAbstrMusicObject* obj = FFactory->InsertAlgorithm(target, uniqueID);
    if (!obj)
        return;
    PlaceRow(obj);
    AddInstrumentPanel(obj);
    SelectObject(obj);
    kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(obj), 0);
    InvalidateTree();
    if (TAbstrParameters* parms = obj->GetParameters())
        parms->ShowEditor();
}

void TChildForm::DeleteObjectClick()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item || EditingRowText())
        return;
    Stop();
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj)
        return;
    // The root stays; a command that does nothing says why.
    if (obj == FRoot || !obj->GetParent()) {
        kvShowMessage(QString::fromLatin1(kRootNotDeleted));
        return;
    }
    if (kvAsk(QString::fromLatin1(kConfirmDelete) + obj->GetName(),
              {QStringLiteral("OK"), QStringLiteral("Cancel")}) != 0)
        return;
    kvSendMessage(kvMainForm(), WM_OBJECTDELETED, intptr_t(obj), 0);
    // Without a main window to pass the message on, this view drops the rows itself.
    if (FindNode(obj))
        HandleMessage(WM_OBJECTDELETED, intptr_t(obj));
    delete obj;
}

void TChildForm::CopyComponentClick()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj)
        return;
    // The root's copy could only go inside the root itself: a second
    // composition nested in the first, which would compose and be saved
    // that way. A container never goes into its own subtree.
    if (!obj->GetParent()) {
        kvBeep();
        kvShowMessage(QString::fromLatin1(kOwnSubComponent));
        return;
    }
    TAbstrMusicObject* copy = obj->Clone();
    if (!copy) {
        kvBeep();
        return;
    }
    try {
        obj->GetParent()->AddChild(copy, obj, cpBefore);
    } catch (...) {
        delete copy;
        kvBeep();
        return;
    }
    PlaceRow(copy);
    AddInstrumentPanel(copy);
    AddChildNodes(copy);
    SelectObject(copy);
    kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(copy), 0);
    InvalidateTree();
}

void TChildForm::Rename1Click()
{
    if (QTreeWidgetItem* item = SelectedItem())
        TreeView->editItem(item);
}

void TChildForm::TreeViewEdited(QTreeWidgetItem* item)
{
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj)
        return;
    // The row shows the name as the file will hold it: a character the note
    // beside the box said cannot be stored is its "?" at once, so the row,
    // the object and the saved file agree. (Setting the row's text comes
    // back here with nothing left to do.)
    const QString name = kvAsStored(item->text(0));
    if (name != item->text(0))
        item->setText(0, name);
    if (name == obj->GetName())
        return;
    obj->SetName(name);
    MarkChanged();
    // The root keeps the contents signal to itself; an open editor that
    // lists the tree's objects hears of the new name from here.
    TParametersVector everyObject;
    FRoot->CollectParameters(everyObject, 0);
    for (TAbstrParameters* parms : everyObject)
        parms->Signal(TAbstrMusicObject::amoContentsChanged, 0);
    if (obj == FRoot)
        UpdateCaption();
}

// Structure changes and undo records mark the composition changed on their
// own; the view marks the edits that neither covers.
void TChildForm::MarkChanged()
{
    MarkCompositionChanged(FRoot);
}

void TChildForm::MoveUp1Click()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* o = ObjectOf(item);
    if (!o || hasFlag(o, obfFixedPosition))
        return;
    TAbstrMusicObject* p = o->GetParent();
    const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
    const int i = NodeIndex(item);
    const int fixedRow = FixedRowBound(o);
    if (!p || i - 1 <= fixedRow || i < 1)
        return;
    TAbstrMusicObject* a = ObjectOf(rows[size_t(i) - 1]);
    if (i == int(rows.size()) - 1 && a != p) {
        while (a && a->GetParent() != p)
            a = a->GetParent();
        if (!a)
            return;
    }
    const bool expanded = item->isExpanded();
    p->RemoveChild(o);
    try {
        if (a->IsContainer()) {
            const bool aboveIsRootRow = rows[size_t(i) - 1]->parent() == nullptr;
            if (a == p && !aboveIsRootRow && a->GetParent())
                a->GetParent()->AddChild(o, a, cpBefore);
            else
                a->AddChild(o, nullptr, cpLast);
        } else {
            TAbstrMusicObject* aParent = a->GetParent() ? a->GetParent() : p;
            aParent->AddChild(o, a, aParent == p ? cpBefore : cpAfter);
        }
    } catch (...) {
        if (!o->GetParent())
            p->AddChild(o, nullptr, cpLast);
    }
    PlaceRow(o);
    ShowMovedObject(o, expanded);
}

void TChildForm::ShowMovedObject(TAbstrMusicObject* o, bool expanded)
{
    SelectObject(o);
    if (QTreeWidgetItem* row = FindNode(o))
        row->setExpanded(expanded);
    InvalidateTree();
    TreeView->setFocus();
}

void TChildForm::MoveDown1Click()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* o = ObjectOf(item);
    if (!o || hasFlag(o, obfFixedPosition))
        return;
    const bool expanded = item->isExpanded();
    TAbstrMusicObject* p = o->GetParent();
    bool headOfRoot = false;
    if (p) {
        const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
        const int i = NodeIndex(item);
        const bool last = i == int(rows.size()) - 1;
        bool wrapped = false;
        TAbstrMusicObject* b = nullptr;
        if (!last) {
            size_t n = size_t(i) + 1;
            b = ObjectOf(rows[n]);
            while (b && isInSubtree(b, o)) {
                if (++n >= rows.size()) {
                    n = 0;
                    wrapped = true;
                }
                b = ObjectOf(rows[n]);
            }
        } else {
            b = p->GetParent();
        }
        p->RemoveChild(o);
        try {
            if (!b) {
                p->AddChild(o, nullptr, cpFirst);
                headOfRoot = true;
            } else if (b->IsContainer()) {
                if (last)
                    b->AddChild(o, nullptr, cpLast);
                else if (wrapped || b->GetParent() == p)
                    b->AddChild(o, nullptr, cpFirst);
                else if (b->GetParent())
                    b->GetParent()->AddChild(o, b, cpBefore);
                else
                    p->AddChild(o, nullptr, cpLast);
            } else {
                TAbstrMusicObject* bParent = b->GetParent() ? b->GetParent() : p;
                bParent->AddChild(o, b, bParent == p ? cpAfter : cpBefore);
            }
        } catch (...) {
            if (!o->GetParent())
                p->AddChild(o, nullptr, cpLast);
        }
        PlaceRow(o);
    }
    // From the last row to the head of the root the row keeps its folding
    // and the focus stays where it was, but the next command still acts on
    // the row the user sees moved.
    if (headOfRoot) {
        SelectObject(o);
        InvalidateTree();
        return;
    }
    ShowMovedObject(o, expanded);
}

void TChildForm::OpenObjectEditorClick()
{
    if (FComposing && !FPlaying && FEngine)
        FEngine->Stop();
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (parms)
        parms->ShowEditor();
    if (FCurrentObject && FCurrentObject == FRoot)
        UpdateScrollBar();
}

void TChildForm::OpenInstrumentEditorClick()
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    if (TAbstrInstrument* instrument = parms->GetInstrument())
        instrument->ShowEditor();
    else
        kvShowMessage(QString::fromLatin1(kNoInstrument));
}

void TChildForm::OpenDataEditorClick()
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (parms && FSelectedEvent)
        EditEvent(parms, FSelectedEvent);
}

bool TChildForm::CompositionChanged() const
{
    QVariant changed;
    if (TAbstrMusicObject* top = RootOf(FRoot))
        top->GetAttributeValue(QStringLiteral("Changed"), changed);
    return changed.toBool();
}

void TChildForm::KeepChangedMark(bool changed)
{
    if (changed == CompositionChanged())
        return;
    if (changed)
        MarkChanged();
    else if (TAbstrMusicObject* top = RootOf(FRoot))
        top->SetAttributeValue(QStringLiteral("Changed"), false);
}

QByteArray TChildForm::StateOf(const TAbstrParameters* parms) { return kvParametersState(*parms); }

// Opening an editor is no change: only what the user did in it is.
void TChildForm::EditEvent(TAbstrParameters* parms, const TMEvent* event)
{
    const QByteArray before = StateOf(parms);
    parms->EditTMEvent(event);
    if (StateOf(parms) == before)
        return;
    // An older record of the object (a drag's) must not take this change
    // back with it: the change becomes a step of its own.
    TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr;
    if (undo)
        undo->AddEditUndo(QStringLiteral("Edit"), parms->GetOwner(), before, 0);
    MarkChanged();
}

void TChildForm::DeleteDataClick()
{
    if (EditingRowText())
        return;
    Stop();
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms || !FSelectedEvent)
        return;
    // A step of its own: an older record of the object (a drag's) would
    // take the Delete back together with everything done since it.
    RecordEventEdit(obj);
    parms->DeleteTMEvent(FSelectedEvent);
    MarkChanged();
    FSelectedEvent = nullptr;
    FFrame.X1 = -1;
    InvalidateTree();
}

void TChildForm::PropertiesMenuPopup()
{
    if (!FCurrentObject)
        return;
    TAbstrParameters* parms = FCurrentObject->GetParameters();
    const int flags = parms ? parms->GetParmTypeFlags() : 0;
    Properties1->setEnabled(parms && !(flags & obfNoPropertiesEditor));
    const auto attribute = [parms](const char* name) {
        QVariant value;
        if (parms)
            parms->GetAttributeValue(QString::fromLatin1(name), value);
        return value.toInt();
    };
    const bool looping = attribute("LoopOn") != 0;
    Looping1->setEnabled(!(flags & obfNoLoop));
    Looping1->setChecked(looping);
    Looping1->setText(looping ? QString::fromLatin1(kLoopCountCaption).arg(attribute("LoopCount"))
                              : QString::fromLatin1(kLoopCaption));
    RandomSeed1->setEnabled(flags & obfRandomSeed);
    RandomSeed1->setChecked(attribute("SeedValue") != 0);
    Instrument1->setEnabled(parms && parms->GetInstrument() && !(flags & obfNoInstrumentEditor));
    Position1->setEnabled(!(flags & (obfComposition | obfFixedPosition)));
    Event1->setEnabled(FSelectedEvent != nullptr);
    const bool chords = flags & obfChordTrack;
    for (QAction* a : {LoadProgression1, AppendProgression1, SaveProgression1})
        a->setVisible(chords);
    for (QAction* a : {LoadPreset1, SavePreset1})
        a->setVisible(!chords);
    CopyComponent1->setEnabled(!(flags & obfSingleInstance));
}

// The looping and seed dialogs are not modal: they write the object's
// attributes themselves, and the popup reads them again when it opens.
// Their changes are undo steps as an editor's are.
void TChildForm::Looping1Click()
{
    if (TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr)
        ShowObjectDialog(new TLoopingForm(nullptr, parms));
}

void TChildForm::RandomSeed1Click()
{
    if (TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr)
        ShowObjectDialog(new TSeedForm(nullptr, parms));
}

void TChildForm::ShowObjectDialog(TObjectDialog* dialog)
{
    TAbstrParameters* parms = dialog->Parameters;
    TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr;
    if (undo)
        dialog->RecordChange = [undo, parms](const QByteArray& before, quint64 session) {
            undo->AddEditUndo(QStringLiteral("Edit"), parms->GetOwner(), before, session);
        };
    dialog->show();
}

void TChildForm::LoadPresetClick()
{
    TAbstrDBConnect* db = FFactory ? FFactory->GetDataDBConnection() : nullptr;
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (!db || !parms)
        return;
    QString name;
    QByteArray stream;
    db->LoadPreset(name, parms->GetParmTypeID(), &stream);
    if (stream.isEmpty())
        return;
    // A preset replaces what a running compose reads (a track's notes among it).
    Stop();
    const bool changed = CompositionChanged();
    if (!kvLoadPreset(*parms, stream)) {
        // A damaged preset is refused: the object keeps its state and its
        // name, and the composition its mark.
        KeepChangedMark(changed);
        kvBeep();
        return;
    }
    // The preset's name comes from the database, which holds any character;
    // the object keeps it as its file will.
    FCurrentObject->SetName(kvAsStored(name));
    MarkChanged();
    if (QTreeWidgetItem* row = FindNode(FCurrentObject))
        row->setText(0, FCurrentObject->GetName());
}

void TChildForm::SavePresetClick()
{
    TAbstrDBConnect* db = FFactory ? FFactory->GetDataDBConnection() : nullptr;
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    QTreeWidgetItem* row = SelectedItem();
    if (!db || !parms || !row)
        return;
    QString name = row->text(0);
    QByteArray stream = StateOf(parms);
    db->SavePreset(name, parms->GetParmTypeID(), 0, &stream);
}

void TChildForm::ProgressionClick(TAMOCodes::AMOEvent code)
{
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (!parms || !(parms->GetParmTypeFlags() & obfChordTrack))
        return;
    // Loading and appending replace the events a running compose reads.
    if (code != TAMOCodes::amoSaveProgression)
        Stop();
    parms->Signal(code, 0);
    if (code != TAMOCodes::amoSaveProgression)
        MarkChanged();
    if (code == TAMOCodes::amoLoadProgression)
        if (QTreeWidgetItem* row = FindNode(FCurrentObject))
            row->setText(0, FCurrentObject->GetName());
}

void TChildForm::Help1Click()
{
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (parms && FFactory && FFactory->ShowHelp(parms->GetParmTypeID()))
        return;
    // Without an object's topic (no row chosen, or a kind without help) the
    // view shows its own page: its rows, mouse editing, quantise and popup.
    const QByteArray topic = (KVHelpProgramFolder() + QLatin1Char('/') + QLatin1String(kViewHelpTopic)).toLocal8Bit();
    HTMLHELP(this, topic.constData(), HH_DISPLAY_TOPIC, 0);
}
