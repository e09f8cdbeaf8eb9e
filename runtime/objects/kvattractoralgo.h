// The mapping core the attractor-driven algorithms share (the picture scan
// and the attractor walk): the tracks under the algorithm's parent, one
// channel per (variable, track) chosen by the user, an attractor owned for
// the object's life, and the state block that stores them. Each plug-in adds
// how a channel becomes a value (Map) and what a step reads at the new point
// (AdvanceWalk).
//
// The compose worker reads the mapping, the attractor and the picture while
// the editor form changes them: both sides hold DataLock() meanwhile.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "attractor.h"
#include "kvalgoparameters.h"
#include "kvexport.h"

class KVByteReader;
class KVByteWriter;

class KV_API TKVAttractorAlgo : public TKVAlgoParameters {
public:
    // (engine variable index, the track's parameter object) -> channel code.
    using TMappingKey = std::pair<int, const TAbstrParameters*>;
    using TMapping = std::map<TMappingKey, int>;

    static constexpr int32_t kLayout = 410;
    static constexpr int32_t kOldLayout = 405;
    static constexpr int32_t kAttractorMarker = 0x0001631D;

    TKVAttractorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags,
                     std::unique_ptr<TAttractor> attractor);
    ~TKVAttractorAlgo() override;

    std::recursive_mutex& DataLock() const { return Lock; }

    // Under DataLock():
    TAttractor* GetAttractor() const { return Attractor.get(); }
    const std::vector<TAbstrParameters*>& GetTracks() const { return Tracks; }
    const TMapping& GetMapping() const { return Mapping; }
    // Each channel's track is the object there now (its life serial is kept
    // with it).
    void SetMapping(const TMapping& mapping);
    bool GetAdvancePerRequest() const { return AdvancePerRequest; }
    void SetAdvancePerRequest(bool value) { AdvancePerRequest = value; }
    int16_t GetDisplayDensity() const { return DisplayDensity; }
    void SetDisplayDensity(int16_t value) { DisplayDensity = value; }
    bool GetRowsPending() const { return RowsPending; }
    // The engine index of control variable `index`.
    int GetControlVariableIndex(int index) const;

    // Tracks: every object of the parent's subtree whose flag word has
    // obfSelectedOnly, in tree order; then the variables of those tracks.
    void CreateControlVariablesList() const override;
    void SynchroniseMapping() const;
    // The channels of a track no longer in Tracks wait, inert, while it
    // lives (it may come back, a move undone or moved back), and go when it
    // is freed; an object made at a freed track's address gets none.
    void PruneMapping() const;
    // Once a change of the tree is complete: the tracks collected, rows read
    // from a block given to the tracks at their positions (the tree is whole
    // after a read, paste or copy, and a later edit must not re-map them),
    // and the channels pruned. Nothing happens outside a tree.
    void FollowTracks() const;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;

    void SetOwner(TAbstrMusicObject* owner) override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    // While active: the selected variables' controller, then one step of
    // the walk.
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    // Brings the object's editor form to the front, or makes it (after the
    // lists are brought up to date) with NewEditorForm and shows it.
    void ShowEditor() override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // A version other than 410 and 405 leaves the object unchanged; a damaged
    // block throws EStreamError and leaves it unchanged too.
    void LoadFromStream(unsigned char* buffer, int size) override;

protected:
    // The plug-in's editor form of the object, not yet shown; it frees
    // itself when closed.
    virtual QWidget* NewEditorForm() = 0;

    // The picture path (PictureScan's fields 12 and 13) and the marker before
    // the attractor's block (its field 19) exist only where a picture is.
    virtual bool HasPicture() const { return false; }
    virtual QString GetPicturePath() const { return QString(); }
    // Loads a stored picture; a failure is the plug-in's to report.
    virtual void LoadPictureFile(const QString& path) {}

    // One step of the walk, each time step or each answered request, under
    // DataLock(): the attractor moves, and a plug-in reads what it needs at
    // the new point.
    virtual void AdvanceWalk() { Attractor->Advance(); }

    // The point's place across one axis, 0..1 (below the limits, and NaN,
    // 0; beyond them 1); a span of exactly 0 is first set to 1.0.
    static double UnitPosition(double value, double minimum, double& range);

    // The first steps of Map: false when the request is answered with the
    // variable's start value (a just-reset variable, or no channel).
    bool FindChannel(const TVariableProperties& v, int& code) const;

    // A copy through the state block, with this object's seed.
    template <class TAlgo>
    TAbstrParameters* CloneAs() const
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        auto* copy = new TAlgo(d_factory, ParmTypeID, ParmTypeFlags);
        copy->DisplayDensity = 1;
        copy->LastSeed = LastSeed;
        copy->Name = Name;
        unsigned char* block = nullptr;
        const int size = SaveToStream(&block, 0);
        try {
            copy->LoadFromStream(block, size);
        } catch (...) {
            delete[] block;
            delete copy;
            throw;
        }
        delete[] block;
        return copy;
    }

    mutable TMapping Mapping;
    // While RowsPending: (variable index, row in Tracks) -> code, as read.
    mutable std::map<std::pair<int, int>, int> PendingRows;
    mutable int PendingRowCount = 0;
    // The pending assignments are a version-405 block's: every track with a
    // selected variable gets that entry's mapping + 1.
    mutable bool PendingOldLayout = false;
    mutable std::vector<TAbstrParameters*> Tracks;
    // The life serial of each track that has channels in Mapping.
    mutable std::map<const TAbstrParameters*, uint64_t> MappedSerials;
    // The channels (variable index, code) of tracks that left Tracks and live.
    struct TParkedChannels {
        const TAbstrParameters* Track;
        uint64_t Serial;
        std::vector<std::pair<int, int>> Channels;
    };
    mutable std::vector<TParkedChannels> ParkedChannels;
    std::unique_ptr<TAttractor> Attractor;
    bool AdvancePerRequest = true;
    int16_t DisplayDensity = 3;
    mutable bool RowsPending = false;
    mutable std::recursive_mutex Lock;

private:
    struct TBlock;
    void ParseBlock(KVByteReader& r, TBlock& block) const;
    void WriteBlock(KVByteWriter& w) const;
    void RekeyPendingRows() const;
    void CollectTracks() const;
};
