// A composition for the theme and progression repositories' tests: a root
// with the attributes the repositories read, and tracks whose notes are
// given by hand.
#pragma once

#include <QMap>
#include <QVariant>
#include <vector>

#include "abstrfactory.h"
#include "fakemusicobject.h"
#include "kvparameters.h"
#include "midirecords.h"

// A composition root that answers its attributes from a table.
class AttributedObject : public FakeMusicObject {
public:
    QMap<QString, int> Attributes;
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        if (!Attributes.contains(name))
            return 0;
        value = Attributes.value(name);
        return 1;
    }
};

// A note track's parameters: the notes it hands out, and its object.
class NoteTrack : public TKVParameters {
public:
    explicit NoteTrack(const QString& name) : TKVParameters(nullptr, 0x4B415254, obfNoteTrack)
    {
        Object.Name = name;
        Object.Parameters = this;
        SetOwner(&Object);
    }
    struct Note {
        uint32_t Time, Duration;
        uint8_t Pitch, Velocity, Articulation;
    };
    std::vector<Note> Notes;
    FakeMusicObject Object;

    // The notes starting in [start, end), as a note track gives them.
    void DataToMidi(TMidiNoteSet& notes, int start, int end) const override
    {
        for (const Note& n : Notes) {
            if (int(n.Time) < start || int(n.Time) >= end)
                continue;
            auto* note = new MidiNote;
            note->Time = n.Time;
            note->Duration = n.Duration;
            note->Status = 0x90;
            note->Note = n.Pitch;
            note->Velocity = n.Velocity;
            note->Articulation = n.Articulation;
            notes.insert(note);
        }
    }
};
