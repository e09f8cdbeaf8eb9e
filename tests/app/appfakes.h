// Fakes of the program's tests: a view that records the messages and calls
// it gets, and an engine whose composing state a test sets. All calls are
// recorded as short texts ("Stop", "SetTempo 120 -1") so that tests compare
// sequences. The controller and the database connection with its settings
// table are the shared fakes.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fakecompengine.h"
#include "fakedbconnect.h"
#include "fakeiocontroller.h"
#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "kvwindowmessages.h"

// Engine fake: IsComposing returns the Composing flag for any object, and Stop is only recorded.
class FakeEngine : public FakeCompositionEngine {
public:
    bool Composing = false;
    QStringList Calls;
    void Stop() override { Calls << QStringLiteral("Stop"); }
    bool IsComposing(TAbstrMusicObject*) override { return Composing; }
};

class FakeView : public FakeMusicForm {
public:
    // One posted KVMessageEvent, with its message id and both parameters copied at receipt.
    struct Received {
        int Message;
        intptr_t WParam;
        intptr_t LParam;
    };
    std::vector<Received> Messages;
    QStringList Calls;
    TAbstrMusicObject* Root = nullptr;
    TAbstrMusicObject* Selected = nullptr;
    QString FileName, RootName;
    int DeviceID = 0;
    int StartTime = 0, EndTime = 0;
    // KVMessageEvents are recorded and reported handled; every other event goes to
    // TAbstrMusicForm's handler.
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            Messages.push_back({m->Message(), m->WParam, m->LParam});
            return true;
        }
        return TAbstrMusicForm::event(e);
    }
    // Counts the recorded messages with this id, so a test can check how many were posted without
    // caring about their order.
    int CountOf(int message) const
    {
        int n = 0;
        for (const Received& r : Messages)
            n += r.Message == message;
        return n;
    }

    // The getters return the public fields a test set, and SelectObject stores the object that
    // GetSelectedObject then returns.
    const QString& GetRootName() override { return RootName; }
    const QString& GetFileName() override { return FileName; }
    int GetDeviceID() override { return DeviceID; }
    TAbstrMusicObject* GetRootObject() override { return Root; }
    TAbstrMusicObject* GetSelectedObject() override { return Selected; }
    int GetStartTime() override { return StartTime; }
    int GetEndTime() override { return EndTime; }
    void SelectObject(TAbstrMusicObject* object) override { Selected = object; }
    // Both time setters store the value that their getters return, and record the call for
    // sequence checks.
    void SetStartTime(int time) override
    {
        StartTime = time;
        Calls << QStringLiteral("SetStartTime %1").arg(time);
    }
    void SetEndTime(int time) override
    {
        EndTime = time;
        Calls << QStringLiteral("SetEndTime %1").arg(time);
    }
    void Save() override { Calls << QStringLiteral("Save"); }
    void SaveAs() override { Calls << QStringLiteral("SaveAs"); }
    // Measure, beat and tick of a 4/4 meter with 240 ticks a beat.
    void TimeToText(int time, QString& text) override
    {
        text = QString::asprintf("%5u:%2.2u:%3.3u", unsigned(time / 960 + 1), unsigned(time % 960 / 240 + 1),
                                 unsigned(time % 240));
    }
    // Inverse of TimeToText: text without exactly three fields gives 0, and a measure or beat
    // below 1 counts as 1. "2:02:034" gives 960 + 240 + 34 = 1234.
    int TextToTime(QString& text) override
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() != 3)
            return 0;
        const int measure = std::max(parts[0].trimmed().toInt(), 1), beat = std::max(parts[1].toInt(), 1);
        return (measure - 1) * 960 + (beat - 1) * 240 + parts[2].toInt();
    }
    // Every play position shown, in order, for tests of playback display.
    QList<int> PlayPositions;
    void ShowPlayPosition(int time) override { PlayPositions << time; }
    void Compose(bool realTime) override { Calls << QStringLiteral("Compose %1").arg(realTime); }
    void ComposeSelected(bool) override { Calls << QStringLiteral("ComposeSelected"); }
    void Play() override { Calls << QStringLiteral("Play"); }
    void Record() override { Calls << QStringLiteral("Record"); }
    void Stop() override { Calls << QStringLiteral("Stop"); }
};

// A music object with attributes a test sets ("Changed", "Length", ...).
class AttributeObject : public FakeMusicObject {
public:
    using FakeMusicObject::FakeMusicObject;
    QVariantMap Attributes;
    // Returns 1 for a name never set and 0 with the value otherwise; setting always succeeds and
    // replaces any earlier value.
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        if (!Attributes.contains(name))
            return 1;
        value = Attributes.value(name);
        return 0;
    }
    int SetAttributeValue(const QString& name, const QVariant& value) override
    {
        Attributes[name] = value;
        return 0;
    }
};
