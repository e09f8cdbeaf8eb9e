// A filer for tests that records the chunk calls an object makes while it
// saves itself, in order, as a readable log ("begin 'TEST' -> 0", ...), and
// the bytes handed to WriteData.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "abstrkvfiler.h"
#include "typeid.h"

class RecordingFiler : public TAbstrKVFiler {
public:
    QStringList Log;
    QByteArray Written;
    int NextChunk = 0;

    void SetFileName(const QString&) override {}
    void Read(TAbstrMusicObject*) override {}
    void Write(TAbstrMusicObject*) override {}
    int BeginChunk(int tag) override
    {
        Log << QString("begin '%1' -> %2").arg(kvTypeIdText(tag)).arg(NextChunk);
        return NextChunk++;
    }
    int WriteData(const void* bytes, int count) override
    {
        Log << QString("write %1").arg(count);
        if (count > 0)
            Written.append(static_cast<const char*>(bytes), count);
        return count;
    }
    int EndChunk(int index) override
    {
        Log << QString("end %1").arg(index);
        return 0;
    }
};
