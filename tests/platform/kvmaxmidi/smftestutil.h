// What the toolkit's tests share: the byte fixtures under tests/data/,
// readable comparisons of MidiEvent records and a track object that records
// what the reader hands it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <tuple>
#include <vector>

#include "fakemusicobject.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "midirecords.h"

inline QString fixturePath(const char* name)
{
    return QStringLiteral(KV_SOURCE_DIR "/tests/data/") + QString::fromLatin1(name);
}

inline QByteArray loadFixture(const char* name)
{
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

inline bool operator==(const MidiEvent& a, const MidiEvent& b)
{
    return std::tie(a.Time, a.Status, a.Data1, a.Data2, a.Data3) ==
           std::tie(b.Time, b.Status, b.Data1, b.Data2, b.Data3);
}

inline void PrintTo(const MidiEvent& e, std::ostream* os)
{
    *os << "{" << e.Time << ", 0x" << std::hex << int(e.Status) << ", 0x" << int(e.Data1) << ", 0x"
        << int(e.Data2) << ", 0x" << int(e.Data3) << std::dec << "}";
}

// A track's parameter object that keeps a copy of what each
// MidiToData(array, count) call hands it.
class RecordingParameters : public TKVParameters {
public:
    RecordingParameters() : TKVParameters(nullptr, 0, 0) {}
    std::vector<std::vector<MidiEvent>> Calls;
    using TKVParameters::MidiToData;
    void MidiToData(MidiEvent* events, int count) override { Calls.emplace_back(events, events + count); }
};

// The parameter object comes in a base of its own, listed first, so that it
// is built before the track object takes its address as a TAbstrParameters
// (a conversion that reads the object's vtable).
struct RecordingParametersHolder {
    RecordingParameters Parms;
};

// A track object named `name` around its recording parameter object.
struct RecordingTrack : RecordingParametersHolder, FakeMusicObject {
    explicit RecordingTrack(const QString& name = QString()) : FakeMusicObject(&Parms) { Name = name; }
};
