// The algorithm base: see kvalgoparameters.h.
#include "kvalgoparameters.h"

#include <stdexcept>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"

TKVAlgoParameters::TKVAlgoParameters(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVParameters(factory, parmTypeID, parmTypeFlags)
{
}

TKVAlgoParameters::~TKVAlgoParameters()
{
    // The list owns its entries through unique_ptr, so clearing it frees them.
    DeleteControlVariablesList();
}

const QString& TKVAlgoParameters::GetName() const { return Name; }
void TKVAlgoParameters::SetName(const QString& name) { Name = name; }

int TKVAlgoParameters::GetControlVariableCount() const
{
    return int(ControlVariables.size());
}

// Every per-index accessor goes through here, so a bad index throws std::out_of_range rather than
// reading past the vector. ConnectVariableList checks the index itself before calling.
TControlVariable& TKVAlgoParameters::Entry(int index) const
{
    if (index < 0 || size_t(index) >= ControlVariables.size())
        throw std::out_of_range("control variable index out of range");
    return *ControlVariables[size_t(index)];
}

const QString& TKVAlgoParameters::GetControlVariableName(int index) const
{
    return Entry(index).Name;
}

bool TKVAlgoParameters::GetControlVariableSelected(int index) const
{
    return Entry(index).Selected;
}

void TKVAlgoParameters::SetControlVariableSelected(int index, bool selected)
{
    Entry(index).Selected = selected;
}

int TKVAlgoParameters::GetControlVariableMapping(int index) const
{
    return Entry(index).Mapping;
}

void TKVAlgoParameters::SetControlVariableMapping(int index, int mapping)
{
    Entry(index).Mapping = mapping;
}

int TKVAlgoParameters::Map(TAbstrCompEnvironment&, TVariableProperties& record)
{
    // The base passes the environment's value through unchanged; kinds that map values override
    // this.
    return record.Value;
}

float TKVAlgoParameters::fMap(TAbstrCompEnvironment&, TVariableProperties& record)
{
    return kvFieldAsFloat(record.Value);
}

// Each override narrows the record and then calls this, so every constraint
// of the variable runs once per step in the environment's order; 99 marks
// the end of the chain.
int TKVAlgoParameters::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& record)
{
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(record))
        return next->ApplyConstraints(env, record);
    // The last constraint's answer is returned unchanged down the whole chain.
    return 99;
}

void TKVAlgoParameters::SetOwner(TAbstrMusicObject* owner)
{
    // Re-setting the same owner keeps the list. A new owner lists its parent's variables; losing
    // the owner empties the list.
    if (owner == Owner)
        return;
    TKVParameters::SetOwner(owner);
    if (owner)
        CreateControlVariablesList();
    else
        DeleteControlVariablesList();
}

int TKVAlgoParameters::Signal(TAMOCodes::AMOEvent event, int value) const
{
    if (event == TAMOCodes::amoStructureChanged) {
        // A structure change only appends new names and answers 1 without asking the base class.
        CreateControlVariablesList();
        return 1;
    }
    return TKVParameters::Signal(event, value);
}

TAbstrParameters::CompState TKVAlgoParameters::Compose(TAbstrCompEnvironment& env, int)
{
    if (CompositionState == csActive) {
        // Converted to the TAbstrAlgoParameters base, so the environment stores that base's
        // pointer for each selected variable index.
        TAbstrAlgoParameters* self = this;
        for (const auto& entry : ControlVariables)
            if (entry->Selected)
                env.SetController(entry->VariableIndex, self);
    }
    return CompositionState;
}

void TKVAlgoParameters::CreateControlVariablesList() const
{
    // Without an engine or a parent nothing changes. The method is const, but it fills the mutable
    // list.
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    TAbstrMusicObject* parent = Owner ? Owner->GetParent() : nullptr;
    if (!engine || !parent)
        return;
    TParametersVector objects;
    // Names match case-insensitively, so "Pitch" and "pitch", even from different objects, make
    // one entry under the spelling met first.
    parent->CollectParameters(objects, 0);
    for (TAbstrParameters* parms : objects) {
        if (!parms)
            continue;
        const int count = parms->GetVariableCount();
        for (int i = 0; i < count; ++i) {
            const QString& name = parms->GetVariableName(i);
            bool listed = false;
            for (const auto& entry : ControlVariables)
                if (entry->Name.compare(name, Qt::CaseInsensitive) == 0) {
                    listed = true;
                    break;
                }
            if (listed)
                continue;
            auto entry = std::make_unique<TControlVariable>();
            entry->Name = name;
            entry->VariableIndex = engine->RegisterVariable(name);
            ControlVariables.push_back(std::move(entry));
        }
    }
}

void TKVAlgoParameters::DeleteControlVariablesList()
{
    ControlVariables.clear();
}

void TKVAlgoParameters::WriteControlVariableList(KVByteWriter& w) const
{
    w.WriteI32(int32_t(ControlVariables.size()));
    for (const auto& entry : ControlVariables) {
        kvWriteBlockText(w, entry->Name);
        w.WriteI32(entry->Mapping);
        w.WriteU8(entry->Selected ? 1 : 0);
        // The second byte is always zero; ReadControlVariableList skips it.
        w.WriteU8(0);
    }
}

std::vector<TControlVariable> TKVAlgoParameters::ReadControlVariableList(KVByteReader& r)
{
    // The smallest entry: an empty name (its length and zero), the mapping,
    // the flag.
    const int32_t count = r.ReadCount(11);
    // VariableIndex stays 0 in the entries read; ReplaceControlVariables gives each its index.
    std::vector<TControlVariable> entries(static_cast<size_t>(count));
    for (TControlVariable& entry : entries) {
        entry.Name = kvReadBlockText(r);
        entry.Mapping = r.ReadI32();
        entry.Selected = r.ReadU8() != 0;
        r.Skip(1);
    }
    return entries;
}

void TKVAlgoParameters::ReplaceControlVariables(const std::vector<TControlVariable>& entries)
{
    // Without a factory or an engine every index becomes -1. The names, mappings and selections
    // are copied as read.
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    DeleteControlVariablesList();
    for (const TControlVariable& read : entries) {
        auto entry = std::make_unique<TControlVariable>(read);
        entry->VariableIndex = engine ? engine->RegisterVariable(read.Name) : -1;
        ControlVariables.push_back(std::move(entry));
    }
}
