// The leaf node: everything a node does for itself. Names travel in project
// files as 8-bit text (Latin-1), one byte per character as on the original
// platform.
#include "musicobject.h"

#include <QByteArray>
#include <cstring>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrkvfiler.h"
#include "abstrparameters.h"
#include "ansitext.h"
#include "bytestream.h"
#include "factory.h"
#include "kvblocktext.h"
#include "kvwindowmessages.h"
#include "typeid.h"

bool kvIsFixedPosition(TAbstrMusicObject* node)
{
    // A null node, or a node without a parameter object, is never fixed.
    TAbstrParameters* parms = node ? node->GetParameters() : nullptr;
    return parms && (parms->GetParmTypeFlags() & obfFixedPosition);
}

TMusicObject::TMusicObject(TAbstrMusicObject* parent) : Parent(parent)
{
    if (!parent)
        return;
    // A container parent takes the node at its end, through AddChild, and announces it. A leaf
    // parent passes the node on to its own parent, which places it beside the leaf.
    if (parent->IsContainer())
        parent->AddChild(this, nullptr, cpLast);
    else if (parent->GetParent())
        parent->GetParent()->AddChild(this, nullptr, cpLast);
}

TMusicObject::~TMusicObject()
{
    StopComposingTree();
    // Skipped when a container destructor has already cleared the parent.
    if (Parent)
        Parent->RemoveChild(this);
    if (Parameters) {
        // The parameter object is unhooked from its owner before it is freed.
        Parameters->SetOwner(nullptr);
        delete Parameters;
        Parameters = nullptr;
    }
    // The slots are emptied first so that a closing view finds no view of
    // this node left to leave.
    std::vector<QPointer<QWidget>> views;
    // The views are closed only after the slots have been emptied.
    views.swap(Views);
    for (QPointer<QWidget>& view : views)
        if (view)
            view->close();
}

QString& TMusicObject::GetName() { return Name; }
QString& TMusicObject::GetFileName() { return FileName; }
TAbstrMusicObject* TMusicObject::GetParent() { return Parent; }
TAbstrParameters* TMusicObject::GetParameters() { return Parameters; }
bool TMusicObject::IsContainer() { return false; }
void TMusicObject::SetParent(TAbstrMusicObject* parent) { Parent = parent; }
void TMusicObject::SetName(const QString& name) { Name = name; }
void TMusicObject::SetFileName(const QString& name) { FileName = name; }

void TMusicObject::SetParameters(TAbstrParameters* parms)
{
    // Handing a node the object it already holds must not free it.
    if (parms == Parameters)
        return;
    // The node owns the new object and frees the old one; null leaves it with none.
    if (Parameters) {
        Parameters->SetOwner(nullptr);
        delete Parameters;
    }
    Parameters = parms;
    if (Parameters)
        Parameters->SetOwner(this);
}

QString TMusicObject::CopyName(const QString& name)
{
    // The check matches "Copy of" anywhere in the name. "A" becomes "Copy of A", while "Copy of A"
    // stays as it is.
    return name.contains(QLatin1String("Copy of")) ? name : QStringLiteral("Copy of ") + name;
}

void TMusicObject::CopyInto(TMusicObject& copy) const
{
    // Only the name and a clone of the parameters are copied; the file name, display info and
    // views are not. If the parameters refuse to clone, the copy has none.
    copy.Name = CopyName(Name);
    if (Parameters)
        copy.SetParameters(Parameters->Clone());
}

TAbstrMusicObject* TMusicObject::Clone()
{
    if (Parameters && (Parameters->GetParmTypeFlags() & obfSingleInstance))
        return nullptr;
    auto* copy = new TMusicObject(nullptr);
    CopyInto(*copy);
    return copy;
}

void TMusicObject::CollectParameters(TParametersVector& out, int mask)
{
    // A mask of 0 takes any parameter object. Any other mask needs every one of its bits set in
    // the flags.
    if (Parameters && (mask == 0 || (Parameters->GetParmTypeFlags() & mask) == mask))
        out.push_back(Parameters);
}

void TMusicObject::CollectObjects(std::vector<TAbstrMusicObject*>& out) { out.push_back(this); }

int TMusicObject::GetAttributeValue(const QString& name, QVariant& value)
{
    // Without parameters the answer is 1, the same answer a container starts from.
    return Parameters ? Parameters->GetAttributeValue(name, value) : 1;
}

int TMusicObject::SetAttributeValue(const QString& name, const QVariant& value)
{
    return Parameters ? Parameters->SetAttributeValue(name, value) : 1;
}

int TMusicObject::Signal(AMOEvent event, int value)
{
    return Parameters ? Parameters->Signal(event, value) : 1;
}

int TMusicObject::AddChild(TAbstrMusicObject*, TAbstrMusicObject*, TChildPosition)
{
    // Only containers hold children.
    throw ENotContainer();
}

void TMusicObject::RemoveChild(TAbstrMusicObject*) { throw ENotContainer(); }

void TMusicObject::AddView(QWidget* view)
{
    if (!view)
        return;
    // A view already registered is ignored, and the first empty slot is reused.
    for (const QPointer<QWidget>& slot : Views)
        if (slot == view)
            return;
    for (QPointer<QWidget>& slot : Views)
        if (!slot) {
            slot = view;
            return;
        }
    // With no empty slot left, the view goes in and one empty slot is added after it: [] becomes
    // [v, empty], and the next view fills that slot.
    Views.emplace_back(view);
    Views.emplace_back();
}

void TMusicObject::RemoveView(QWidget* view)
{
    for (QPointer<QWidget>& slot : Views)
        if (slot == view)
            slot.clear();
}

bool TMusicObject::HasViews()
{
    for (const QPointer<QWidget>& slot : Views)
        if (slot)
            return true;
    return false;
}

TAbstrMusicForm* TMusicObject::FindView(int viewIndex)
{
    for (const QPointer<QWidget>& slot : Views) {
        auto* form = dynamic_cast<TAbstrMusicForm*>(slot.data());
        if (form && form->GetViewIndex() == viewIndex) {
            // A view that is found is brought to the front before it is returned.
            form->raise();
            form->activateWindow();
            return form;
        }
    }
    return nullptr;
}

void TMusicObject::RefreshOwnViews()
{
    // A view rebuilding itself may open or close views: walk a copy.
    const std::vector<QPointer<QWidget>> views = Views;
    for (const QPointer<QWidget>& view : views)
        if (view && view->isVisible())
            kvSendMessage(view, WM_REFRESHVIEW, 0, 0);
}

void TMusicObject::RefreshViews() { RefreshOwnViews(); }

void TMusicObject::Display(TAbstrMusicForm& view, QRect& row, int from, int to)
{
    if (Parameters)
        Parameters->Display(view, DisplayInfo, row, from, to);
}

void TMusicObject::SetDisplayInfo(const TDataDisplayInfo& info) { DisplayInfo = info; }
void TMusicObject::GetDisplayInfo(TDataDisplayInfo& info) { info = DisplayInfo; }

int TMusicObject::Save(TAbstrKVFiler& filer)
{
    // A container overrides Save. Here only the record and the parameters go into the chunk.
    const int chunk = filer.BeginChunk(IsContainer() ? kvTypeId("CNTR") : kvTypeId("OBJT"));
    unsigned char* record = nullptr;
    const int size = SaveToStream(&record);
    if (size > 0 && record) {
        const int data = filer.BeginChunk(kvTypeId("DATA"));
        filer.WriteData(record, size);
        filer.EndChunk(data);
    }
    delete[] record;
    if (Parameters)
        Parameters->Save(filer);
    return filer.EndChunk(chunk);
}

void TMusicObject::WriteNameRecord(KVByteWriter& out) const
{
    kvWriteBlockText(out, Name);
}

void TMusicObject::ReadNameRecord(KVByteReader& in)
{
    // The name is stored as a byte count and then the bytes; the text ends at the first zero byte.
    const int32_t length = in.ReadCount(1);
    Name = kvFromAnsiUpToZero(in.ReadBytes(length));
}

int TMusicObject::SaveToStream(unsigned char** buffer)
{
    KVByteWriter out;
    WriteNameRecord(out);
    WriteRecordTail(out);
    // A null `buffer` asks for the size only. Otherwise the caller owns the array and frees it
    // with delete[], as Save does.
    if (buffer)
        *buffer = out.TakeArray();
    return out.Size();
}

void TMusicObject::LoadFromStream(const unsigned char* buffer, int size)
{
    // An empty or null record leaves the name untouched.
    if (!buffer || size <= 0)
        return;
    KVByteReader in(reinterpret_cast<const char*>(buffer), size);
    ReadNameRecord(in);
    ReadRecordTail(in);
}

void TMusicObject::WriteRecordTail(KVByteWriter&) {}

void TMusicObject::ReadRecordTail(KVByteReader&) {}

void TMusicObject::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    if (Parameters)
        Parameters->PreCompose(env, start, end);
}

int TMusicObject::Compose(TAbstrCompEnvironment& env, int time)
{
    // Answers 0 without parameters or when they are not active; a container uses that 0 to skip
    // its children.
    if (Parameters && Parameters->GetCompositionState() == TAbstrParameters::csActive)
        return Parameters->Compose(env, time);
    return 0;
}

void TMusicObject::PostCompose(TAbstrCompEnvironment& env, int time)
{
    if (Parameters && Parameters->GetCompositionState() == TAbstrParameters::csActive)
        Parameters->PostCompose(env, time);
}

void TMusicObject::StopComposingTree()
{
    // Without a current factory nothing is stopped.
    if (TFactory* factory = TFactory::Current())
        factory->StopComposing(this);
}

std::vector<QWidget*> TMusicObject::RegisteredViews() const
{
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& view : Views)
        if (view)
            views.push_back(view.data());
    return views;
}
