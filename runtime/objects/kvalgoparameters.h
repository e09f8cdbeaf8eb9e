// The base of every algorithm kind: a name and the control-variable list,
// one entry per variable name used by the objects next to the algorithm in
// the tree, of which the user selects those the algorithm controls.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "kvexport.h"
#include "kvparameters.h"

class KVByteReader;
class KVByteWriter;

struct KV_API TControlVariable {
    QString Name;
    int VariableIndex = 0;  // the engine's index: the environment's key
    int Mapping = 0;        // its meaning belongs to the algorithm
    bool Selected = false;
};

class KV_API TKVAlgoParameters : public TKVParameters, public TAbstrAlgoParameters {
public:
    TKVAlgoParameters(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVAlgoParameters() override;

    const QString& GetName() const override;
    void SetName(const QString& name) override;
    int GetControlVariableCount() const override;
    const QString& GetControlVariableName(int index) const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& record) override;
    float fMap(TAbstrCompEnvironment& env, TVariableProperties& record) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& record) override;
    bool GetControlVariableSelected(int index) const override;
    void SetControlVariableSelected(int index, bool selected) override;
    int GetControlVariableMapping(int index) const override;
    void SetControlVariableMapping(int index, int mapping) override;

    void SetOwner(TAbstrMusicObject* owner) override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;

    // Appends the names not yet listed; never removes or changes an entry.
    virtual void CreateControlVariablesList() const;
    virtual void DeleteControlVariablesList();

    // The control-variable list as several kinds' blocks store it: a count,
    // then per entry its name, its mapping word and two bytes (the selection
    // and one that readers ignore).
    void WriteControlVariableList(KVByteWriter& w) const;
    // Reads such a list and changes nothing; a damaged one throws EStreamError.
    static std::vector<TControlVariable> ReadControlVariableList(KVByteReader& r);
    // The list becomes `entries`, each name registered with the engine again
    // for its index.
    void ReplaceControlVariables(const std::vector<TControlVariable>& entries);

protected:
    QString Name;
    mutable std::vector<std::unique_ptr<TControlVariable>> ControlVariables;

private:
    TControlVariable& Entry(int index) const;
};
