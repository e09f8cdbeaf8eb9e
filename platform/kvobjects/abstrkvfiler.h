// The file reader and writer interface, with the chunk operations through
// which every object saves itself. The project, MIDI and Csound filers
// implement it.
#pragma once

#include <QString>
#include <memory>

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
    // The same for a block made with new[], which the filer takes over: one
    // that keeps blocks until the file is written keeps this one as it is.
    virtual int WriteOwnedData(std::unique_ptr<unsigned char[]> bytes, int count)
    {
        return WriteData(bytes.get(), count);
    }
    virtual int EndChunk(int index) = 0;
};
