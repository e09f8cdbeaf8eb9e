// Melodic contours: events holding a row of cells drawn on a grid of 49
// pitch rows. While a step lies in an event, the "Pitch" of the tracks
// composed after the algorithm is their start pitch moved by the row of the
// cell under the step's place in the event (row 24 keeps it, row 0 is two
// octaves up); a cell with a second row alternates between the two.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvcontours {

constexpr int kCntr = kvTypeId("Cntr");
constexpr int kContoursFlags = 0x00130020;
constexpr int kLayout = 501;
constexpr int32_t kContourColor = 0x95B8FF;
constexpr int kRowCount = 49;
constexpr int kMiddleRow = 24;
constexpr int16_t kBlankCell = 0x1800;  // primary row 24, no secondary row
constexpr int kNewCellCount = 64;

// A cell: the primary row in the high byte, the secondary row in the low
// byte (0: none).
inline int PrimaryOf(int16_t cell) { return (uint16_t(cell) >> 8) & 0xFF; }
inline int SecondaryOf(int16_t cell) { return uint16_t(cell) & 0xFF; }
inline int16_t CellOf(int primary, int secondary) { return int16_t(((primary & 0xFF) << 8) | (secondary & 0xFF)); }

struct TRhythm : TMEvent {
    std::vector<int16_t> Cells = std::vector<int16_t>(kNewCellCount, kBlankCell);
    int16_t Phase = 0;           // run-time only
    int16_t SecondaryAbove = 0;  // run-time only
    int32_t Color = kContourColor;
    QString Name = QStringLiteral("Contour");
};

class TAlgoParms : public TKVVectorAlgo {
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
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    // Also sets Progress, the share of the found event before the time.
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVVectorAlgo::FindTMEvent;
    void EditTMEvent(const TMEvent* event) const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    float fMap(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    int GetPitchVariable() const { return PitchVariable; }
    double GetProgress() const { return Progress; }
    int GetCellIndex() const { return CellIndex; }
    int32_t GetReserved() const { return Reserved; }
    // The event the current step found; null once it is deleted.
    const TRhythm* GetCurrentContour() const { return CurrentContour; }
    int ContourCount() const { return EventCount(); }
    TRhythm* ContourAt(int index) const { return static_cast<TRhythm*>(EventAt(index)); }

private:
    void FreeContours() const;

    mutable const TRhythm* CurrentContour = nullptr;  // under Lock
    int32_t Reserved = 0;
    int CellIndex = 0;
    int PitchVariable = -1;
    int16_t SecondaryRow = 0;
    int16_t PrimaryRow = 0;
    // The found event's phase and direction as the step left them: Map reads
    // these, never the event, which the editor may delete meanwhile.
    int16_t StepPhase = 0;
    int16_t StepSecondaryAbove = 0;
    mutable double Progress = 0.0;
};

}  // namespace kvcontours
