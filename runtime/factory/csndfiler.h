// Csound export: a score (".sco") and an orchestra (".orc") of one base name.
// Every instrument of the tree writes its function tables into the score and
// its instrument blocks into the orchestra (a plain one when it has none),
// numbered one after the other over the whole tree; then every object writes
// its score lines with the numbers of its own instrument, and the score's
// tempo follows the MIDI export's map. Reading Csound files is not
// supported.
#pragma once

#include <QString>
#include <QStringList>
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

    // The base name is the path without its last four characters.
    void SetFileName(const QString& path) override;
    void Read(TAbstrMusicObject* root) override;
    // Both files are written beside their targets and put in place only when
    // both are complete; EFilerError otherwise, the old files untouched.
    void Write(TAbstrMusicObject* root) override;
    int BeginChunk(int tag) override;
    int WriteData(const void* bytes, int count) override;
    int EndChunk(int index) override;

    const QString& GetBaseName() const { return BaseName; }
    // The files a write under path puts in place: the score and the
    // orchestra beside it; none for a path that gives no base name.
    static QStringList OutputFiles(const QString& path);

    // The headers, each ending without a line break.
    static void WriteScoreHeader(FILE* score);
    static void WriteOrchestraHeader(FILE* orchestra);

private:
    // The tempo map of the MIDI export of the same objects.
    void WriteTempo(FILE* score);
    void WriteInstruments(FILE* orchestra, FILE* score);
    void WriteScore(FILE* score);
    // EFilerError naming the object when it would play notes.
    void WriteWithoutInstrument(const TAbstrParameters& parms, int table, int instrument, FILE* score);

    TFactory* Factory;
    TParametersVector Parms;
    QString BaseName;
    TAbstrMusicObject* Root = nullptr;
    std::vector<int> TableCounts;
    std::vector<int> InstrumentCounts;
};
