// The instrumental texture: named sets of note tracks (textures) laid as
// events on the algorithm's row. While composing, each time the event under
// the step changes, the tracks of its texture are switched on and every
// other track off; outside every event all tracks play.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "kvgrouptargets.h"
#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvtextures {

constexpr int kTextureTypeID = kvTypeId("TXTR");
constexpr int kTextureFlags = 0x00130020;
constexpr int32_t kTextureLayout = 401;
constexpr int32_t kOldestLayout = 400;
// A texture event is never shorter when it is made.
constexpr int kShortestEvent = 480;
// Windows colour values (red in the low byte).
constexpr int32_t kOwnerColor = 0xFFFF80;
constexpr int32_t kOwnerColor2 = 0x7DA8FF;
constexpr int32_t kTextureColour = 0x7DA8FF;  // a light orange

struct TTexture {
    QString Name;
    std::vector<bool> TrackMask;  // bit k selects Tracks[k]; each bit follows its track
    TKVParkedValues<bool> ParkedMask;  // bits of tracks that left the list
    int32_t Colour = kTextureColour;
};

struct TTextureGroup : TMEvent {
    TTexture* Texture = nullptr;  // one of the object's textures
};

class TTextureParms : public TKVVectorAlgo {
public:
    TTextureParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TTextureParms() override;

    TAbstrParameters* Clone() const override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // A version below 400 leaves the object unchanged; a damaged block
    // throws EStreamError and leaves it unchanged too.
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;
    TMEvent* RemoveTMEvent(const TMEvent* event) const override;

    // What the editor form reads and changes; each takes DataLock().
    // The note tracks under the parent; each texture's bit of a track stays
    // with it through the tree's edits (a track new to the list selected,
    // bits past the list dropped). Bits read from a block count the list
    // found first once the object is in a tree; outside a tree nothing
    // changes.
    void CollectTracks() const;
    void ResizeMasks() const;
    std::vector<TAbstrParameters*> GetTracks() const;
    int TextureCount() const;
    // A copy of the texture at index; false outside the list.
    bool GetTexture(int index, TTexture& out) const;
    // The index of the texture of the event being edited; -1 when none.
    int EditingTextureIndex() const;
    const TMEvent* GetEditingEvent() const;
    int AddTexture(const QString& name, int32_t colour);  // the new index
    void RenameTexture(int index, const QString& name);
    void SetTextureColour(int index, int32_t colour);
    void SetTextureMask(int index, const std::vector<bool>& mask);
    // Frees the texture and the events that use it, when another texture
    // remains; the event being edited stays, taking the first one left.
    bool DeleteTexture(int index);
    void SetEventTexture(const TMEvent* event, int index);

private:
    void ClearLists() const;
    // Opens the editor form on the event (null: on no event), modally.
    void RunEditor(const TMEvent* event) const;
    // The run applies the event under its next step again, whatever it was.
    void ForgetCurrent() const { CurrentKnown = false; }

    // The event last applied by the run (null after PreCompose); while
    // CurrentKnown is false the next step applies what it finds.
    mutable const TMEvent* CurrentEvent = nullptr;
    mutable bool CurrentKnown = true;
    mutable const TMEvent* EditingEvent = nullptr;
    mutable std::vector<std::unique_ptr<TTexture>> Textures;
    mutable std::vector<TAbstrParameters*> Tracks;
    mutable TKVTargetLayout Layout;  // the tracks the bits are laid out for
};

}  // namespace kvtextures
