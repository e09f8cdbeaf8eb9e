// The container node: children in order, the insertion rules of fixed-
// position kinds, the fan-out of signals and attributes, the compose walk
// with the environment saved around a nested container, and the view state
// that a root keeps in its project record.
#include "musiccontainer.h"

#include <algorithm>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrkvfiler.h"
#include "abstrparameters.h"
#include "bytestream.h"
#include "factory.h"
#include "typeid.h"

namespace {

// Marks where the root's view state begins in its record. ReadRecordTail stops at once when the
// next value is not this marker, so a record without it reads as a name only.
const int32_t viewStateMarker = kvTypeId("XXx0");

// Balances the environment's save and restore even when a child throws.
class EnvironmentScope {
public:
    EnvironmentScope(TAbstrCompEnvironment& env, bool save) : Env(env)
    {
        if (save)
            Env.PushEnvironment();
    }
    ~EnvironmentScope() { Env.PopEnvironment(); }
    // Not copyable, so no second scope can pop the same environment again.
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    TAbstrCompEnvironment& Env;
};

// Walks up from `of` through its parents. It answers true when `node` is `of` itself or any
// ancestor of it, so AddChild(child, ...) refuses a child that is this container or lies above it.
bool isAncestorOrSelf(TAbstrMusicObject* node, TAbstrMusicObject* of)
{
    for (TAbstrMusicObject* n = of; n; n = n->GetParent())
        if (n == node)
            return true;
    return false;
}

}  // namespace

TMusicContainer::TMusicContainer(TAbstrMusicObject* parent) : TMusicObject(parent)
{
    Children.reserve(8);
}

TMusicContainer::~TMusicContainer()
{
    // The composition is stopped first, so that no worker walks children while they are being
    // freed.
    StopComposingTree();
    // From here on Signal answers 1 without reaching the children.
    Destroying = true;
    // Every child is made parentless before any is deleted. A child's TMusicObject destructor then
    // finds no parent and never calls RemoveChild on this half-destroyed container.
    for (TAbstrMusicObject* child : Children)
        child->SetParent(nullptr);
    while (!Children.empty()) {
        TAbstrMusicObject* child = Children.back();
        // The child leaves the list before it is freed, so the list never holds a freed pointer.
        Children.pop_back();
        delete child;
    }
}

TAbstrMusicObject* TMusicContainer::GetChild(int index) const
{
    // Any index out of range, negative ones included, gives null.
    return index >= 0 && index < int(Children.size()) ? Children[size_t(index)] : nullptr;
}

bool TMusicContainer::IsContainer() { return true; }

TAbstrMusicObject* TMusicContainer::Clone()
{
    // Kinds flagged single-instance refuse to be copied, and so does their whole group.
    if (Parameters && (Parameters->GetParmTypeFlags() & obfSingleInstance))
        return nullptr;
    auto* copy = new TMusicContainer(nullptr);
    CopyInto(*copy);
    // A kind that cannot be copied (its Clone answers null) refuses the copy
    // of its group, rather than leave a container without its parameters.
    if (Parameters && !copy->Parameters) {
        delete copy;
        return nullptr;
    }
    for (TAbstrMusicObject* child : Children) {
        TAbstrMusicObject* childCopy = child->Clone();
        // A child that refuses its copy is left out, so the copy may hold fewer children than this
        // container.
        if (!childCopy)
            continue;
        // Attached directly rather than through AddChild: the parentless copy gets no structure
        // signal and no fixed-position rerouting.
        childCopy->SetParent(copy);
        copy->Children.push_back(childCopy);
    }
    return copy;
}

void TMusicContainer::CollectParameters(TParametersVector& out, int mask)
{
    // For a mask of 0 or more, the own parameters are collected by the leaf rule, then each
    // child's, depth first. For a negative mask, only the topmost parameter objects below this
    // node are collected, and the own one is left out. For children A (with parameters) and B (a
    // container without any, holding C), the result is A's, then C's.
    if (mask >= 0) {
        TMusicObject::CollectParameters(out, mask);
        for (TAbstrMusicObject* child : Children)
            child->CollectParameters(out, mask);
        return;
    }
    for (TAbstrMusicObject* child : Children) {
        if (TAbstrParameters* parms = child->GetParameters())
            out.push_back(parms);
        else
            child->CollectParameters(out, mask);
    }
}

void TMusicContainer::CollectObjects(std::vector<TAbstrMusicObject*>& out)
{
    out.push_back(this);
    for (TAbstrMusicObject* child : Children)
        child->CollectObjects(out);
}

template <typename Ask>
int TMusicContainer::FanOut(Ask ask)
{
    // Without its own parameter object a container starts from 1. An own answer of 0 or less ends
    // the walk with that answer.
    int result = Parameters ? ask(static_cast<TAbstrParameters*>(Parameters)) : 1;
    if (result <= 0)
        return result;
    // A child may change the tree while it answers: walk a copy.
    const std::vector<TAbstrMusicObject*> children = Children;
    for (TAbstrMusicObject* child : children) {
        result = ask(child);
        // Only 0 stops the children. A negative answer does not, and the result is the last
        // child's answer; for answers 1, -1, 1 it is 1.
        if (result == 0)
            break;
    }
    return result;
}

int TMusicContainer::GetAttributeValue(const QString& name, QVariant& value)
{
    return FanOut([&](auto* target) { return target->GetAttributeValue(name, value); });
}

int TMusicContainer::SetAttributeValue(const QString& name, const QVariant& value)
{
    return FanOut([&](auto* target) { return target->SetAttributeValue(name, value); });
}

int TMusicContainer::Signal(AMOEvent event, int value)
{
    // During destruction the children may already be freed.
    if (Destroying)
        return 1;
    return FanOut([&](auto* target) { return target->Signal(event, value); });
}

size_t TMusicContainer::FirstFreePosition() const
{
    size_t at = 0;
    // Counts only the leading run of fixed children. For [F, F, N, F] it gives 2.
    while (at < Children.size() && kvIsFixedPosition(Children[at]))
        ++at;
    return at;
}

int TMusicContainer::AddChild(TAbstrMusicObject* child, TAbstrMusicObject* ref, TChildPosition pos)
{
    // A node placed inside itself would make the tree a loop.
    if (!child || isAncestorOrSelf(child, this))
        return 0;
    TAbstrMusicObject* root = RootOf(this);
    const bool fixed = kvIsFixedPosition(child);
    // A fixed-position child always goes to the root, in the first free place; `ref` and `pos` are
    // ignored.
    if (fixed) {
        if (root != this)
            return root->AddChild(child, nullptr, cpFirst);
        pos = cpFirst;
    }

    // A node is held by one list only: one that another container holds
    // leaves it first, one already here is moved.
    TAbstrMusicObject* oldParent = child->GetParent();
    // Leaving this container's own list sends no signal. Leaving another container goes through
    // its RemoveChild, which announces it there.
    auto held = std::find(Children.begin(), Children.end(), child);
    if (held != Children.end())
        Children.erase(held);
    else if (oldParent && oldParent != this && oldParent->IsContainer())
        oldParent->RemoveChild(child);

    // `ref` is looked up after the child has left the list, so a `ref` equal to the child counts
    // as not found.
    auto refAt = ref ? std::find(Children.begin(), Children.end(), ref) : Children.end();
    const bool refFound = refAt != Children.end();
    size_t at = Children.size();
    switch (pos) {
    case cpFirst:
        at = FirstFreePosition();
        break;
    case cpBefore:
    case cpAfter:
        if (!ref) {
            at = Children.size();
        } else if (!refFound) {
            // For an unknown `ref`, "before" means the first free place and "after" means the end.
            at = pos == cpBefore ? FirstFreePosition() : Children.size();
        } else {
            size_t point = size_t(refAt - Children.begin());
            // The scan skips the run of fixed children that starts at `ref`, so a place never
            // falls inside a fixed run. For [F0, F1, N2] with `ref` F0, "before" gives 2 and
            // "after" gives 3, the end.
            while (point < Children.size() && kvIsFixedPosition(Children[point]))
                ++point;
            if (pos == cpBefore)
                at = point;
            else
                at = point + 1 >= Children.size() ? Children.size() : point + 1;
        }
        break;
    case cpLast:
    default:
        at = Children.size();
        break;
    }
    Children.insert(Children.begin() + std::ptrdiff_t(at), child);
    child->SetParent(this);
    // Announced to the root only after the child is in place. The answer is the root's Signal
    // result, whereas a refusal answers 0.
    return RootOf(this)->Signal(amoStructureChanged, 0);
}

void TMusicContainer::AppendUnannounced(TAbstrMusicObject* child)
{
    // Null children and children that already have a parent are ignored. No loop check and no
    // fixed-position rule apply here.
    if (!child || child->GetParent())
        return;
    Children.push_back(child);
    child->SetParent(this);
}

void TMusicContainer::RemoveChild(TAbstrMusicObject* child)
{
    auto at = std::find(Children.begin(), Children.end(), child);
    if (at == Children.end())
        return;
    TAbstrMusicObject* root = RootOf(this);
    // The child is not deleted: it is handed back parentless to the caller. Nothing is announced
    // for a child this container does not hold.
    child->SetParent(nullptr);
    Children.erase(at);
    root->Signal(amoStructureChanged, 0);
}

void TMusicContainer::RefreshViews()
{
    const std::vector<TAbstrMusicObject*> children = Children;
    // Children's views are refreshed first, on a copy of the list, and the own views last.
    for (TAbstrMusicObject* child : children)
        child->RefreshViews();
    RefreshOwnViews();
}

int TMusicContainer::Save(TAbstrKVFiler& filer)
{
    // Layout: one CNTR chunk that nests the record (when it is not empty), then the own
    // parameters, then every child's chunk in order.
    const int chunk = filer.BeginChunk(kvTypeId("CNTR"));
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
    for (TAbstrMusicObject* child : Children)
        child->Save(filer);
    return filer.EndChunk(chunk);
}

void TMusicContainer::WriteRecordTail(KVByteWriter& out)
{
    // Only a root stores view state.
    if (Parent)
        return;
    TFactory* factory = TFactory::Current();
    out.WriteI32(viewStateMarker);
    out.WriteI32(int32_t(Views.size()));
    for (const QPointer<QWidget>& slot : Views) {
        auto* form = dynamic_cast<TAbstrMusicForm*>(slot.data());
        if (!form) {
            // An empty slot, or a view that is not a form, still writes an id and a size of 0, so
            // the stored count matches the slot count.
            out.WriteI32(0);
            out.WriteI32(0);
            continue;
        }
        char* state = nullptr;
        const int stateSize = form->SaveState(state);
        // The id is 0 when no factory is current.
        out.WriteI32(factory ? factory->GetViewUniqueID(form->GetViewIndex()) : 0);
        out.WriteI32(state && stateSize > 0 ? stateSize : 0);
        if (state && stateSize > 0)
            out.WriteBytes(state, stateSize);
        delete[] state;
    }
}

void TMusicContainer::ReadRecordTail(KVByteReader& in)
{
    if (in.AtEnd() || in.ReadI32() != viewStateMarker)
        return;
    const int32_t slotCount = in.ReadCount(8);
    TFactory* factory = TFactory::Current();
    for (int32_t i = 0; i < slotCount; ++i) {
        const int32_t viewID = in.ReadI32();
        // The state bytes are read even for a slot that is skipped, so that the next slot starts
        // at the right place.
        const int32_t stateSize = in.ReadCount(1);
        const QByteArray state = in.ReadBytes(stateSize);
        if (viewID == 0 || !factory)
            continue;
        if (TAbstrMusicForm* view = factory->RestoreViewByID(this, viewID))
            view->LoadState(state.constData(), int(state.size()));
    }
}

void TMusicContainer::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    // Unlike Compose, this runs regardless of the composition state.
    if (Parameters)
        Parameters->PreCompose(env, start, end);
    for (TAbstrMusicObject* child : Children)
        child->PreCompose(env, start, end);
}

int TMusicContainer::Compose(TAbstrCompEnvironment& env, int time)
{
    // Only a nested container saves the environment; a root does not push one.
    EnvironmentScope scope(env, Parent != nullptr);
    const int result = Parameters ? TMusicObject::Compose(env, time) : 1;
    // The children run only when the own step answered nonzero. Parameters that are not active
    // answer 0 and so skip the whole group; the children's answers are ignored.
    if (result != 0)
        for (TAbstrMusicObject* child : Children)
            child->Compose(env, time);
    return result;
}

void TMusicContainer::PostCompose(TAbstrCompEnvironment& env, int time)
{
    // Runs for the own parameters whether or not they are active, then for every child.
    if (Parameters)
        Parameters->PostCompose(env, time);
    for (TAbstrMusicObject* child : Children)
        child->PostCompose(env, time);
}
