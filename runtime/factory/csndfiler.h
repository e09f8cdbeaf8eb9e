// Csound export: a score (".sco") and an orchestra (".orc") of one base name.
// Every instrument of the tree writes its function tables into the score and
// its instrument blocks into the orchestra (a plain one when it has none),
// numbered one after the other over the whole tree; then every object writes
// its score lines with the numbers of its own instrument, and the score's
// tempo follows the MIDI export's map (its times in seconds when the map has
// more changes than one tempo statement holds). The orchestra is put in
// place before the score. Reading Csound files is not supported.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "abstrkvfiler.h"
#include "abstrmusicobject.h"
#include "filererror.h"
#include "kvexport.h"

class TFactory;

// Thrown by Read after it has said "Not Implemented": the caller opens
// nothing and shows nothing more.
class KV_API ECSoundNotImplemented : public EFilerError {
public:
    ECSoundNotImplemented() : EFilerError(QStringLiteral("Not Implemented")) {}
};

class KV_API TCSoundFiler : public TAbstrKVFiler {
public:
    explicit TCSoundFiler(TFactory* factory);

    // The base name is the path without its last four characters; the
    // score keeps the extension as typed.
    void SetFileName(const QString& path) override;
    void Read(TAbstrMusicObject* root) override;
    // Both files are written beside their targets and put in place only when
    // both are complete, the orchestra first; EFilerError otherwise, the old
    // files untouched, or, when the score cannot follow the orchestra, the
    // old score left beside the new orchestra.
    void Write(TAbstrMusicObject* root) override;
    int BeginChunk(int tag) override;
    int WriteData(const void* bytes, int count) override;
    int EndChunk(int index) override;

    const QString& GetBaseName() const { return BaseName; }
    // The files a write under path puts in place: the score as named and
    // the orchestra beside it, its extension in the score's case (KEEP.SCO,
    // KEEP.ORC); none for a path that gives no base name.
    static QStringList OutputFiles(const QString& path);

    // The headers, each ending without a line break.
    static void WriteScoreHeader(FILE* score);
    static void WriteOrchestraHeader(FILE* orchestra);

protected:
    // Between putting the orchestra in place and the score: where a save
    // that is cut off stops in the tests.
    virtual void BetweenCommits();

private:
    // The tempo map of the MIDI export of the same objects: a tempo
    // statement, or seconds when the map has more steps than one holds.
    void WriteTempo(FILE* score);
    void WriteInstruments(FILE* orchestra, FILE* score);
    void WriteScore(FILE* score);
    // EFilerError naming the object when it would play notes.
    void WriteWithoutInstrument(const TAbstrParameters& parms, int table, int instrument, FILE* score);
    // An object's score text, as it writes it.
    static QByteArray textOf(const TAbstrParameters& parms, int table, int tables, int instrument, int instruments);
    // Text in beats written with its notes' times in seconds.
    void WriteInSeconds(const QByteArray& text, FILE* score) const;
    QByteArray InSeconds(const QByteArray& line) const;
    long double SecondsAt(long double beat) const;

    // A step of the tempo map while the score's times are seconds: from
    // Time (ticks) on a beat lasts Microseconds, starting at Seconds.
    struct TClockStep {
        int32_t Time;
        int32_t Microseconds;
        long double Seconds;
    };

    TFactory* Factory;
    TParametersVector Parms;
    QString BaseName;
    TAbstrMusicObject* Root = nullptr;
    std::vector<int> TableCounts;
    std::vector<int> InstrumentCounts;
    QString ScoreExtension = QStringLiteral(".sco");
    // Empty while the score's times are beats under a tempo statement.
    std::vector<TClockStep> SecondsClock;
};
