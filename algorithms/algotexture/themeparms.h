// The algorithmic texture: events holding a grid of which note track (row)
// plays in which texture (column). While an event covers the step, every
// track whose cell in the current column is off gets no voices; the current
// column follows the object's own variable "Micro Texture", taken only after
// the event's minimum duration and, when it asks, only on a strong or a weak
// beat.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvgrouptargets.h"
#include "kvharmonyalgo.h"
#include "typeid.h"

namespace kvalgotexture {

constexpr int kAlgoTexture = kvTypeId("Atx0");
constexpr int kAlgoTextureFlags = 0x20130020;
constexpr int32_t kLayout = 402;
constexpr int32_t kEventColour = 0xFFB5DA;
extern const char* const kAboutText;

struct TThemeEvent : TMEvent {
    int16_t Rows = 0;
    int16_t Columns = 1;
    int16_t MinDuration = 0;
    int16_t BeatMode = 0;  // 0 any step, 1 weak beats only, 2 strong beats only
    std::vector<uint8_t> Cells;  // Rows × Columns, row by row; each row follows its track
    // Rows of tracks that left the list and may come back.
    TKVParkedValues<std::vector<uint8_t>> ParkedRows;
    int32_t Colour = kEventColour;
    QString Name;

    // The cell of a track row and texture column; 0 outside the grid.
    uint8_t Cell(int row, int column) const;
    void SetCell(int row, int column, uint8_t on);
    // The grid made rows × columns: what both sizes share is kept, new cells
    // are 0.
    void Fit(int rows, int columns);
};

class TThemeParms : public TKVHarmonyAlgo<TThemeEvent> {
public:
    TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // Only version 402; a damaged block throws EStreamError. Either way a
    // refused block leaves the object unchanged.
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void EditTMEvent(const TMEvent* event) const override;

    // The note tracks under the owner's parent, in tree order, rebuilt;
    // each event's row of a track stays with it through the tree's edits
    // (rows past the list stay after it). A track new to the list has no
    // row, and is never silenced, unless a row must stand at its place (one
    // after it has a row, or rows past the list are kept): that row plays in
    // every column. Rows read from a block count the list found first once
    // the object is in a tree; outside a tree nothing changes.
    void RebuildTracks() const;
    std::vector<TAbstrParameters*> GetTracks() const;
    int GetCurrentColumn() const;

    // The event's editor, shown modally; tests replace it.
    static void (*ShowEventEditor)(const TThemeParms& parms, TThemeEvent& event);

protected:
    void RunEditor(TThemeEvent* event) const override;
    void EventsReplaced() const override;

private:
    friend class TKVHarmonyAlgo<TThemeEvent>;
    mutable std::vector<TAbstrParameters*> Tracks;
    mutable TKVTargetLayout Layout;  // the tracks the rows are laid out for
    int VoiceCountIndex = -1;
    int16_t CurrentColumn = 0;
};

}  // namespace kvalgotexture
