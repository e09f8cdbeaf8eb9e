// The file reader and writer interface, with the chunk operations through
// which every object saves itself. The project, MIDI and Csound filers
// implement it.
#pragma once

#include <QString>

#include "kvexport.h"

class TAbstrMusicObject;

class KV_API TAbstrKVFiler {
public:
    virtual ~TAbstrKVFiler() = default;

    virtual void SetFileName(const QString& path) = 0;
    virtual void Read(TAbstrMusicObject* root) = 0;
    virtual void Write(TAbstrMusicObject* root) = 0;
    virtual int BeginChunk(int tag) = 0;
    virtual int WriteData(const void* bytes, int count) = 0;
    virtual int EndChunk(int index) = 0;
};
