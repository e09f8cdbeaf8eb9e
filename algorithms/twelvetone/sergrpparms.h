// The twelve-tone group: note tracks placed under it take their pitches, and
// the intervals of their chord notes, from a tone row while one of its
// sections covers the step, each section optionally transposing, mirroring,
// inverting or reversing the row; outside its sections they play nothing.
#pragma once

#include <QString>
#include <mutex>
#include <vector>

#include "kvgroupalgo.h"
#include "typeid.h"

namespace kvtwelvetone {

constexpr int kSer0 = kvTypeId("ser0");
constexpr int kTwelveToneFlags = 0x00030022;
constexpr int kLayout = 402;

// One span of the group's time line and the transformation of the row in it.
struct TSerialSection : TMEvent {
    QString Name = QStringLiteral("Serial Section");
    int32_t Color = 0xFFB871;
    int16_t Transpose = 0;
    int16_t Mirror = 0;
    int16_t MirrorAxis = 64;
    int16_t Retrograde = 0;
    int16_t Invert = 0;
};

// The last pitch handed out by any group of the module, kept across runs so
// that a chord's intervals are measured from it. Only the compose worker
// reads and writes it.
int LastPitch();
void SetLastPitch(int pitch);

class TSerGrpParms : public TKVGroupAlgo {
public:
    TSerGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TSerGrpParms() override;

    void ShowEditor() override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVVectorAlgo::FindTMEvent;
    TMEIterator* GetTMEventEnumerator() const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    float fMap(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // A fresh random permutation of the twelve pitch classes, drawn from the
    // object's own generator.
    void GenerateToneRow();

    // The row and the sections change from the editors while a run reads
    // them: both sides hold this lock, and only while touching them.
    std::recursive_mutex& DataLock() const { return Lock; }
    std::vector<int> GetToneRow() const;
    void SetToneRow(const std::vector<int>& row);
    const TSerialSection* GetCurrentSection() const;
    int GetRowPosition() const;

private:
    mutable std::recursive_mutex Lock;
    std::vector<int> ToneRow;
    mutable const TSerialSection* CurrentSection = nullptr;
    int VoiceCountVariable = -1;
    int ChordalIntervalsVariable = -1;
    int PitchVariable = -1;
    int16_t RowPosition = 0;
};

}  // namespace kvtwelvetone
