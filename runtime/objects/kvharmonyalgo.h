// The members the chord and scale progression kinds share over their event
// type TEvent (a TMEvent with `Name` and `Colour`, owned by the object): own
// variable records registered by name, the events drawn as coloured blocks,
// new events numbered after a prefix, removal that forgets the running event,
// replacing the events with a block's, and opening the kind's editor.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "abstrfactory.h"
#include "bytestream.h"
#include "kvharmonyevents.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"
#include "kvvectoralgo.h"

template <class TEvent>
class TKVHarmonyAlgo : public TKVVectorAlgo {
public:
    // One own variable: its name and Maximum, Minimum, default Low and Start.
    struct TOwnVariable {
        const char* Name;
        int32_t Maximum, Minimum, Low, Start;
    };

    TKVHarmonyAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags, const char* image,
                   std::vector<TOwnVariable> variables, const char* eventPrefix)
        : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags), EventPrefix(QString::fromLatin1(eventPrefix))
    {
        Bitmap = kvKindPicture(QString::fromLatin1(image));
        TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
        for (const TOwnVariable& own : variables) {
            VariableNames.push_back(QString::fromLatin1(own.Name));
            TVariablePropertiesEx* v = kvNewOwnVariable(own.Maximum, own.Minimum, own.Low, own.Start);
            v->VariableIndex = engine ? engine->RegisterVariable(VariableNames.back()) : -1;
            Variables.push_back(v);
        }
        InitCompUseParms();
    }
    ~TKVHarmonyAlgo() override
    {
        if (EditorForm && EditorForm->isVisible())
            EditorForm->close();
        ClearEvents();
        for (TVariablePropertiesEx* v : Variables)
            delete v;
        Variables.clear();
    }

    int GetVariableCount() const override { return int(VariableNames.size()); }
    const QString& GetVariableName(int index) const override
    {
        if (index < 0 || size_t(index) >= VariableNames.size())
            return TKVVectorAlgo::GetVariableName(index);
        return VariableNames[size_t(index)];
    }
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override
    {
        TDataDisplayInfo solid = info;
        solid.Flag = 0;
        std::lock_guard<std::recursive_mutex> guard(Lock);
        kvDisplaySectionsWith(view, solid, row, from, to, Bitmap, Events, [](const TMEvent* e) {
            const TEvent* ev = EventOf(e);
            return TKVSectionLabel{&ev->Name, ev->Colour};
        });
    }
    TMEvent* NewTMEvent(int time, int duration) const override
    {
        auto* e = new TEvent;
        e->Time = time;
        e->Duration = duration;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock);
            e->Name = EventPrefix + QString::number(Events.size() + 1);
            InsertData(e);
        }
        EditTMEvent(e);
        return e;
    }
    TMEvent* RemoveTMEvent(const TMEvent* event) const override
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        TMEvent* removed = TKVVectorAlgo::RemoveTMEvent(event);
        if (removed && removed == CurrentEvent)
            CurrentEvent = nullptr;
        return removed;
    }
    void DeleteTMEvent(const TMEvent* event) const override
    {
        if (TMEvent* removed = RemoveTMEvent(event))
            delete EventOf(removed);
    }
    void EditTMEvent(const TMEvent* event) const override
    {
        if (HoldsEvent(event))
            RunEditor(EventOf(event));
    }

protected:
    static TEvent* EventOf(const TMEvent* e) { return static_cast<TEvent*>(const_cast<TMEvent*>(e)); }

    // The kind's editor on one of its events, modally; the form goes when
    // it closes.
    virtual void RunEditor(TEvent* event) const = 0;
    // Such an editor: the form TForm of the kind TKind on `event`, run
    // modally as the object's open editor.
    template <class TForm, class TKind>
    void RunForm(TEvent* event) const
    {
        auto* self = const_cast<TKind*>(static_cast<const TKind*>(this));
        std::unique_ptr<TForm> form(new TForm(self, event));
        self->EditorForm = form.get();
        form->Run();
    }

    // A copy through the block, with this object's variable records.
    template <class TKind>
    static TKind* CloneKind(const TKind& source)
    {
        TKind* copy = kvCloneThroughBlock(source);
        copy->Name = source.Name;
        for (size_t i = 0; i < source.Variables.size() && i < copy->Variables.size(); ++i)
            *copy->Variables[i] = *source.Variables[i];
        copy->InitCompUseParms();
        return copy;
    }
    int Draw(TAbstrCompEnvironment& env, int variable)
    {
        return env.MapVariable(*Variables[size_t(variable)]);
    }
    void ClearEvents() const
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        for (TMEvent* e : Events)
            delete EventOf(e);
        Events.clear();
        CurrentEvent = nullptr;
    }
    // The object's events and settings become a parsed block's.
    void TakeBlock(int16_t loopOn, int16_t loopCount, int32_t seed, std::vector<std::unique_ptr<TEvent>>& events)
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        ClearEvents();
        LoopOn = loopOn;
        LoopCount = loopCount;
        SeedValue = seed;
        for (auto& e : events)
            Events.push_back(e.release());
        EventsReplaced();
    }
    // Called, under the lock, once a block's events have replaced the
    // object's.
    virtual void EventsReplaced() const {}

    // A block: the kind's layout, the loop and seed settings, `reserved`
    // empty words and the events, each its time, duration, colour and a
    // spare word followed by what `writeBody` writes of it.
    template <class WriteBody>
    int SaveBlock(unsigned char** buffer, int32_t layout, int reserved, WriteBody writeBody) const
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        KVByteWriter w;
        w.WriteI32(layout);
        w.WriteI32(LoopOn);
        w.WriteI32(LoopCount);
        w.WriteI32(SeedValue);
        for (int i = 0; i < reserved; ++i)
            w.WriteI32(0);
        w.WriteI32(int32_t(Events.size()));
        for (const TMEvent* me : Events) {
            const TEvent& e = *EventOf(me);
            w.WriteI32(e.Time);
            w.WriteI32(e.Duration);
            w.WriteI32(e.Colour);
            w.WriteI32(0);
            writeBody(w, e);
        }
        if (buffer)
            *buffer = w.TakeArray();
        return w.Size();
    }
    // Reads what SaveBlock wrote, `readBody` reading each event's own part;
    // a block of another layout changes nothing.
    template <class ReadBody>
    void LoadBlock(unsigned char* buffer, int size, int32_t layout, int reserved, int smallestEvent,
                   ReadBody readBody)
    {
        KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
        if (r.ReadI32() != layout)
            return;
        const int16_t loopOn = int16_t(r.ReadI32());
        const int16_t loopCount = int16_t(r.ReadI32());
        const int32_t seed = r.ReadI32();
        r.Skip(4 * reserved);
        std::vector<std::unique_ptr<TEvent>> events(size_t(r.ReadCount(smallestEvent)));
        for (auto& e : events) {
            e = std::make_unique<TEvent>();
            e->Time = r.ReadI32();
            e->Duration = r.ReadI32();
            e->Colour = r.ReadI32();
            r.Skip(4);
            readBody(r, *e);
        }
        TakeBlock(loopOn, loopCount, seed, events);
    }

    // The event the run works in; null between its spans and after the
    // event is removed.
    mutable const TEvent* CurrentEvent = nullptr;

private:
    std::vector<QString> VariableNames;
    QString EventPrefix;
};
