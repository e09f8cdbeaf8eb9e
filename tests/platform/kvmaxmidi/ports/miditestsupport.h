// What the tests of the MIDI layer share: an application for posted
// messages, a window that records the messages it gets, and a toolkit over
// in-memory ports with a clock stepped by hand.
#pragma once

#include <QApplication>
#include <QObject>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kvwindowmessages.h"
#include "maxmidi.h"
#include "maxmidimemory.h"

// The test program's own application when it has one: a second one would
// take over Qt's globals and leave the first one's behind.
inline QApplication* midiTestApp()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "test_midi";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

// Delivers the messages posted so far.
inline void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

class MessageLog : public QObject {
public:
    struct Entry {
        int Message;
        intptr_t WParam;
        intptr_t LParam;
    };
    std::vector<Entry> Entries;

    int Count(int message) const
    {
        int n = 0;
        for (const Entry& e : Entries)
            n += e.Message == message;
        return n;
    }

protected:
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            Entries.push_back({m->Message(), m->WParam, m->LParam});
            return true;
        }
        return QObject::event(e);
    }
};

// A toolkit over memory ports; Ports stays owned by Midi.
struct MemoryMidi {
    std::unique_ptr<TMaxMidi> Midi;
    KVMemoryMidiPorts* Ports = nullptr;
    KVMemoryMidiPorts* Mapper = nullptr;  // null unless asked for
};

// `manualClock` false: the toolkit's timing thread plays by the steady clock.
inline MemoryMidi makeMemoryMidi(const QStringList& outputs, const QStringList& inputs = {},
                                 bool withMapper = false, bool manualClock = true)
{
    KVMaxMidiSetup setup;
    setup.ManualClock = manualClock;
    auto ports = std::make_unique<KVMemoryMidiPorts>(outputs, inputs);
    MemoryMidi made;
    made.Ports = ports.get();
    setup.Ports.push_back(std::move(ports));
    if (withMapper) {
        auto mapper = std::make_unique<KVMemoryMidiPorts>(QStringList{QStringLiteral("Mapper")});
        made.Mapper = mapper.get();
        setup.Mapper = std::move(mapper);
    }
    made.Midi = std::make_unique<TMaxMidi>(std::move(setup));
    return made;
}

inline MidiEvent midiEvent(uint32_t time, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0, uint8_t d3 = 0)
{
    MidiEvent e;
    e.Time = time;
    e.Status = status;
    e.Data1 = d1;
    e.Data2 = d2;
    e.Data3 = d3;
    return e;
}

// The loudest 16-bit sample of a WAV file's data chunk (or of a raw file).
inline int loudestSample(const QByteArray& file)
{
    qint64 start = 0;
    qint64 end = file.size();
    if (file.startsWith("RIFF")) {
        start = -1;
        for (qint64 at = 12; at + 8 <= file.size();) {
            const qint64 length = qFromLittleEndian<quint32>(file.constData() + at + 4);
            if (file.mid(int(at), 4) == "data") {
                start = at + 8;
                end = std::min<qint64>(file.size(), start + length);
                break;
            }
            at += 8 + length + (length & 1);
        }
        if (start < 0)
            return 0;
    }
    int loudest = 0;
    for (qint64 i = start; i + 1 < end; i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(file.constData() + i))));
    return loudest;
}
