// A note track opened to the tests, with an instrument that keeps its
// settings and an output device that hands out event buffers.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

#include "abstriodevice.h"
#include "fakefactory.h"
#include "fakeinstrument.h"
#include "trackparms.h"

namespace trackprobe {

using namespace kvtrack;

class PoolDevice : public TAbstrIODevice {
public:
    std::deque<MidiEvent> Pool;
    QString Name = QStringLiteral("pool");
    const QString& GetName() override { return Name; }
    int GetVolume() override { return 100; }
    MidiEvent* NewEvent() override
    {
        Pool.emplace_back();
        return &Pool.back();
    }
    bool IsOpen() override { return true; }
    void SetVolume(int) override {}
    void AddInstrument(TAbstrInstrument*) override {}
    void Prepare(int, int) override {}
    void QueueEvent(MidiEvent*) override {}
};

// An instrument whose events go to a pool device.
class ProbeInstrument : public ByteSettingsInstrument {
public:
    ProbeInstrument() { Name = QStringLiteral("Piano"); }

    PoolDevice* Device = nullptr;

    TAbstrIODevice* GetOutputDevice() override { return Device; }
};

inline FakeFactory& ProbeFactory()
{
    static FakeFactory factory;
    return factory;
}

class Track : public TTrackParms {
public:
    Track() : TTrackParms(&ProbeFactory(), kTrackTypeID, kTrackFlags) {}

    using TTrackParms::DrawAppended;
    using TTrackParms::Notes;
    using TTrackParms::StepNotes;

    // Gives the track an instrument (owned by the track) and returns it.
    ProbeInstrument* Instrument()
    {
        auto* instrument = new ProbeInstrument;
        SetInstrument(instrument);
        return instrument;
    }
    TMusicEvent* Add(int time, int duration, int pitch, int volume = 100, int articulation = 100,
                     uint16_t flags = 0)
    {
        auto* note = new TMusicEvent;
        note->Time = time;
        note->Duration = duration;
        note->Pitch = int16_t(pitch);
        note->Volume = int16_t(volume);
        note->Articulation = int16_t(articulation);
        note->Pressure = 64;
        note->Flags = flags;
        Notes.push_back(note);
        return note;
    }
    // "time+duration:pitch/volume" of every note in list order.
    QString Describe() const
    {
        QStringList out;
        for (const TMusicEvent* n : Notes)
            out << QStringLiteral("%1+%2:%3/%4").arg(n->Time).arg(n->Duration).arg(n->Pitch).arg(n->Volume);
        return out.join(QLatin1Char(' '));
    }
};

}  // namespace trackprobe
