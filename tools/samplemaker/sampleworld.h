// What every sample and template is built from: a composition made by the
// program's own factory, tracks with their instruments and ranges, objects and
// algorithms given their state blocks as the Parts lay them out, the
// variables an algorithm controls, and the project writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TAbstrCompositionEngine;
class TAbstrFactory;
class TAbstrMusicObject;

// A state block written field by field, little-endian and packed.
class TBlock {
public:
    TBlock& i32(int32_t v) { return raw(&v, 4); }
    TBlock& i16(int16_t v) { return raw(&v, 2); }
    TBlock& i8(int v)
    {
        Bytes += char(v);
        return *this;
    }
    TBlock& f32(float v) { return raw(&v, 4); }
    // A text as the blocks keep it: its length with the terminator, then the
    // bytes and the terminator.
    TBlock& text(const QByteArray& t)
    {
        i32(int32_t(t.size()) + 1);
        Bytes += t;
        Bytes += '\0';
        return *this;
    }
    TBlock& bytes(const QByteArray& b)
    {
        Bytes += b;
        return *this;
    }
    operator QByteArray() const { return Bytes; }
    QByteArray Bytes;

private:
    TBlock& raw(const void* p, int n)
    {
        Bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// A note track as a sample wants it: its name, MIDI channel (0..15) and
// General MIDI patch, and the range and start of its "Pitch".
struct TTrackSpec {
    const char* Name;
    int Channel;
    int Patch;
    int Low, High, Start;
};

using TRoot = std::unique_ptr<TAbstrMusicObject>;

class TSampleWorld {
public:
    TSampleWorld(TAbstrFactory* factory, TAbstrCompositionEngine* engine);

    // A new composition of `measures` 4/4 measures without tracks, in the
    // key of `sharps` sharps (flats negative), major or minor.
    TRoot Composition(int measures, int sharps = 0, bool minor = false);
    // A note track appended to `parent`.
    TAbstrMusicObject* Track(TAbstrMusicObject* parent, const TTrackSpec& spec);
    // An object of the kind appended to `parent` under `name`, given `block`
    // when there is one.
    TAbstrMusicObject* Object(TAbstrMusicObject* parent, int kind, const QString& name,
                              const QByteArray& block = QByteArray());
    // An algorithm inserted at `target` as the palette inserts it (first in
    // a container, before anything else), given `block` when there is one.
    TAbstrMusicObject* Algorithm(TAbstrMusicObject* target, int kind, const QByteArray& block = QByteArray());
    // `algorithm` controls exactly these of the variables it lists.
    void Control(TAbstrMusicObject* algorithm, const QStringList& variables);
    // The current range and start of a variable of an object.
    void Range(TAbstrMusicObject* object, const char* variable, int low, int high, int start);
    // The object's state block written, changed by `change` and read back
    // (for settings only a kind's block or its window reaches); `change`
    // answers false when the block is not what it expects.
    void Patch(TAbstrMusicObject* object, const std::function<bool(QByteArray&)>& change);
    // An attribute of the object's parameter object (the track's "PitchMap").
    void Set(TAbstrMusicObject* object, const char* attribute, int value);
    // The instrument's attribute ("Channel", "Patch", "Pan", ...).
    void Instrument(TAbstrMusicObject* object, const char* attribute, int value);
    // The engine's index of a variable name, -1 for none.
    int VariableIndex(const char* name) const;
    void Save(TAbstrMusicObject* root, const QString& path);

    // The first failure, empty while everything worked.
    QString Error;

private:
    void Fail(const QString& text);

    TAbstrFactory* Factory;
    TAbstrCompositionEngine* Engine;
};
