// The arpeggio group: while one of its spans covers the step, the note tracks
// placed under it take their pitch, their voice count and each chord note
// from it. A span holds a small grid (one set cell per column: the harmony
// step that note of the arpeggio takes) and the arpeggio settings the track
// reads from its "Voice Count" flags (direction, note-length ratio, start
// offsets, overlap, chord end); each chord note is the next column's pitch,
// counted in the current chord or scale from the track's own pitch.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvgroupalgo.h"
#include "typeid.h"

namespace kvarpeggio {

constexpr int kArp1 = kvTypeId("arp1");
constexpr int kArpeggioFlags = 0x00130022;
constexpr int32_t kLayout = 501;
extern const char* const kAboutText;

// The answer for a chord note that cannot be made: it adds no voice.
constexpr int32_t kNoPitch = 0x7FFFFFFF;

// "No Generation between events" in the group's options.
constexpr int32_t kNoGenerationBetween = 4;

// What the track reads from the "Voice Count" flags of a step under a span.
enum : uint32_t {
    afAutomatic = 1u << 23,  // OffsetMode 2
    afOverlap = 1u << 24,    // Options bit 4
    afPercent = 1u << 26,    // OffsetMode 1
    afChordEnd = 1u << 27,   // Options bit 0 clear
    afForward = 1u << 28,
    afReverse = 1u << 29,
};
// A chord note's answer is an absolute pitch.
constexpr uint32_t kAbsolutePitch = 1u << 29;

// One span: its grid, row r and column c at r × Columns + c, and settings.
struct TRhythm : TMEvent {
    TRhythm();
    int32_t Columns = 8;
    int32_t Rows = 8;
    int16_t Options = 1;      // bit 0: notes need not end with the chord; bit 4: overlap
    int16_t PitchSource = 3;  // 0 Chord, 1 Scale, 2 All, 3 the track's own
    int16_t Direction = 0;    // 0 Forward, 1 Reverse
    int16_t Offset = 5;       // ticks, or percent of the duration with OffsetMode 1
    int16_t Ratio = 100;      // note length in percent
    int16_t OffsetMode = 0;   // 0 ticks, 1 percent, 2 automatic
    std::vector<uint8_t> Cells;
    int32_t Color = 0x95B8FF;
    QString Name = QStringLiteral("Arpeggio");
};

// The 8 × 8 ascending line of a new span: column c holds row 7 − c.
void SetDefaultGrid(TRhythm& span);

// The harmony and position that every Arpeggio group of the program shares;
// only the compose worker touches it, and each run starts it afresh.
struct TArpState {
    const TAbstrParameters* Owner = nullptr;  // whose request built it last
    int32_t Step = 0;                         // position in the pattern last answered
    int32_t Base = 0;                         // index of the first column's pitch
    std::vector<int16_t> Pitches;             // the harmony collected
    bool Mapping = false;                     // a Map is running
};
const TArpState& ArpState();

// A pattern record of the database: Rows, Columns and the cells. Reading
// refuses (false, span unchanged) sizes below 1 or cells the bytes do not
// hold.
QByteArray PatternRecord(const TRhythm& span);
bool ReadPatternRecord(const QByteArray& record, TRhythm& span);

class TAlgoParms : public TKVGroupAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    TMEvent* RemoveTMEvent(const TMEvent* event) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;

    // The pattern of the current span: for each column the row of its first
    // set cell. Run by the editor when it closes, too.
    void RebuildPattern();

    int32_t GetGroupOptions() const;
    void SetGroupOptions(int32_t options);
    std::vector<int16_t> GetPattern() const;
    const TRhythm* GetCurrentEvent() const;
    int SpanCount() const { return EventCount(); }
    TRhythm* SpanAt(int index) const { return static_cast<TRhythm*>(EventAt(index)); }

private:
    void BuildArpeggio(TAbstrCompEnvironment& env, TArpState& state);
    int ChordNote(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& state);
    uint32_t SettingsFlags(const TRhythm& span) const;
    void FreeSpans() const;

    std::vector<int16_t> Pattern;
    mutable const TRhythm* CurrentEvent = nullptr;
    TAbstrAlgoParameters* PreviousPitchController = nullptr;
    int32_t GroupOptions = 0;
    int32_t PitchVariable = -1;
    int32_t VoiceCountVariable = -1;
    int32_t ChordalIntervalsVariable = -1;
};

}  // namespace kvarpeggio
