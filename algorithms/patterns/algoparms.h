// The pattern grids: group algorithms whose events (TRhythm) each carry a
// grid of cells, rows by columns. While an event covers the step the object
// controls "Pitch", "Voice Count" and "Chordal Intervals" of the tracks under
// it, and each track (a voice) walks the grid one column per note it starts.
// Three kinds share the object: the pattern generator plays the shape
// relative to the pitch another algorithm gave in the reference column, the
// bass-relative one relative to the current scale's first tone, and the
// percussion pattern plays each row as one fixed drum note.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "abstrcompenv.h"
#include "kvgroupalgo.h"
#include "typeid.h"

class TAbstrIOController;

namespace kvpatterns {

constexpr int kPatternGeneratorID = kvTypeId("pat1");
constexpr int kBassRelativeID = kvTypeId("PAt0");
constexpr int kPercussionID = kvTypeId("Drm0");
constexpr int kPatternFlags = 0x00130022;
constexpr int32_t kLayout = 402;
constexpr int32_t kOldestLayout = 401;
constexpr uint32_t kGenerateBetweenEventsBit = 2;

enum class TPatternKind { Free, BassRelative, Percussion };
TPatternKind kvPatternKindOf(int typeID);

// One pattern event: a named, coloured span with a grid of cells, row-major
// (the cell of row r and column c is Cells[r * Columns + c], 1 set, 0 clear).
// Row 0 is the top row of the editor grid.
struct TRhythm : TMEvent {
    int32_t Rows = 0;
    int32_t Columns = 0;
    std::vector<uint8_t> Cells;
    int32_t Color = 0;
    QString Name;

    // False outside the grid.
    bool IsSet(int row, int column) const;
    // Nothing outside the grid.
    void SetCell(int row, int column, bool on);
    // A grid of rows × columns, all clear, keeping each cell both sizes hold.
    void Resize(int rows, int columns);
    // Clears every cell of the column.
    void ClearColumn(int column);
    int SetCellsIn(int column) const;
};

// The preset record the editors keep in the data database: int32 Rows,
// int32 Columns, the cells row-major.
QByteArray kvPresetRecord(const TRhythm& event);
// A preset read and checked against its bytes and the editor's size ranges;
// false with the message to show when it does not fit (nothing is taken).
struct TPresetGrid {
    int32_t Rows = 0;
    int32_t Columns = 0;
    std::vector<uint8_t> Cells;
};
bool kvReadPresetRecord(const QByteArray& record, int minRows, int maxRows, int minColumns, int maxColumns,
                        TPresetGrid& grid, QString& message);

// One note of an audition through the input/output controller, at once:
// status, the note, velocity (0 releases). A note outside 0..127 is not sent.
void kvSendAuditionNote(TAbstrIOController* controller, int status, int note, int velocity, bool preview);

// The state of one voice (a track under the object) in the current event.
struct TArpState {
    TAbstrParameters* Owner = nullptr;  // not owned
    int Column = 0;
    int Row = 0;
    int BasePitch = 0;
    bool Used = false;
};

class TAlgoParms : public TKVGroupAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    TAlgoParms(const TAlgoParms& source);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    // Keeps the owner without the control-variable list: the object controls
    // its three variables and no others.
    void SetOwner(TAbstrMusicObject* owner) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;

    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    TPatternKind Kind() const { return PatternKind; }
    // The base list's event as a pattern event; null outside the list.
    TRhythm* EventAt(int index) const { return static_cast<TRhythm*>(TKVVectorAlgo::EventAt(index)); }
    bool GetGenerateBetweenEvents() const;
    void SetGenerateBetweenEvents(bool on);
    int GetDrumKitIndex() const { return DrumKitIndex; }
    void SetDrumKitIndex(int index) { DrumKitIndex = index; }
    bool IsComposing() const { return Composing.load(); }

    // Every change an editor makes to an event's cells, size or name goes
    // through here: under the object's lock, and when the event is the one a
    // run plays, its column table is rebuilt and the voices are held inside
    // the grid, so a mapping never reads outside it.
    void ChangeEvent(TRhythm& event, const std::function<void(TRhythm&)>& change);

    // For the tests and the forms: what the run holds.
    const TRhythm* GetCurrentEvent() const;
    std::vector<int> GetColumnTable() const;
    std::vector<TArpState> GetVoiceStates() const;
    int GetPitchVariable() const { return PitchVariable; }
    int GetVoiceCountVariable() const { return VoiceCountVariable; }
    int GetChordalIntervalsVariable() const { return ChordalIntervalsVariable; }

    // Open an event's editor modally and answer its modal result. The
    // pattern generator kinds use ShowPatternEditor, the percussion kind
    // ShowPercussionEditor ("Rhythm Maker"); the tests replace them.
    static int (*ShowPatternEditor)(TAlgoParms& parms, TRhythm& event);
    static int (*ShowPercussionEditor)(TAlgoParms& parms, TRhythm& event);

protected:
    int PassedOnUntil(const TMEvent& event) const override;

private:
    void FreeEvents() const;
    void FreeVoiceStates() const;
    int FirstColumn() const;
    // With the lock held.
    void RebuildColumnTable() const;
    void ResetVoices() const;
    void ClampVoices() const;
    TArpState& VoiceOf(const TVariableProperties& v) const;
    int MapFree(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& voice);
    int MapBassRelative(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& voice);
    int MapPercussion(TVariableProperties& v, TArpState& voice);
    // The shared search of the pitch and interval requests in the voice's
    // column, from the row cursor upwards.
    int FindSetRowUpwards(int column, int from) const;
    int CountUpToSetCell(int column, int from, int& stoppedAt) const;

    TPatternKind PatternKind;
    mutable std::vector<std::unique_ptr<TArpState>> VoiceStates;
    TAbstrAlgoParameters* PreviousPitchController = nullptr;
    TAbstrAlgoParameters* PreviousVoiceCountController = nullptr;
    TAbstrAlgoParameters* PreviousChordalIntervalsController = nullptr;
    mutable std::vector<int> ColumnTable;
    mutable const TRhythm* CurrentEvent = nullptr;
    int DrumKitIndex = -1;
    int PitchVariable = -1;
    int VoiceCountVariable = -1;
    int ChordalIntervalsVariable = -1;
    std::atomic<bool> Composing{false};
    bool GenerateBetweenEvents = false;
};

}  // namespace kvpatterns
