// The attack groups: one member composes at a time, for a turn of counted
// attacks, then the next takes over, round the member list.
#pragma once

#include "durgrpparms.h"

namespace kvdurgroups {

class TAttGrpParms : public TAttackEventAlgo {
public:
    TAttGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    void SetCompositionState(CompState state, int time) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override;

    int32_t GetCurrentMember() const { return CurrentMember; }
    int32_t GetRemaining() const { return Remaining; }
    std::vector<TAbstrParameters*> GetMembers() const;

protected:
    bool ReadOlderBlock(int32_t version, KVByteReader& r, std::vector<TAttackEvent*>& events) override;
    int ConstrainMember(TAbstrMusicObject* object, TVariableProperties& v, int r) const override;

private:
    int32_t StartTime = 0;
    mutable int32_t CurrentMember = 0;
    mutable int32_t Remaining = 0;
    mutable int32_t PatternPosition = 0;
    mutable std::vector<TAbstrParameters*> Members;  // not owned; rebuilt each run
};

}  // namespace kvdurgroups
