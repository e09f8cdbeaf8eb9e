// A test object module for the filers: one kind whose id, flags and name
// come from the build (FK_ID, FK_FLAGS, FK_NAME). Its parameter objects
// count themselves and keep what the filers hand them:
//   "Block"  the state block (empty: SaveToStream hands back no buffer);
//            a loaded block that starts with "BAD" throws, a saved block
//            "THROW" throws;
//   "Midi"   the MidiToData calls, as "time status data1 data2 data3" lines
//            and "end" for a call with count 0;
//   "Events" what DataToMidi gives, "time status data1 data2 data3"
//            separated by ";" (decimal), or "THROW";
//   "Structure" how often the tree told it of a change of its structure;
// and WriteCSText writes one comment line with the numbers it was given.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <stdexcept>

#include "abstrmusicobject.h"
#include "kvexport.h"
#include "kvparameters.h"
#include "typeid.h"

namespace {

int liveCount = 0;

class FkParms : public TKVParameters {
public:
    explicit FkParms(TAbstrFactory* factory) : TKVParameters(factory, kvTypeId(FK_ID), FK_FLAGS)
    {
        ++liveCount;
    }
    ~FkParms() override { --liveCount; }

    TAbstrParameters* Clone() const override
    {
        auto* copy = new FkParms(d_factory);
        copy->Block = Block;
        return copy;
    }
    int GetAttributeValue(const QString& name, QVariant& value) const override
    {
        if (name == QLatin1String("Block"))
            value = Block;
        else if (name == QLatin1String("Midi"))
            value = Midi.join(QLatin1Char('\n'));
        else if (name == QLatin1String("Events"))
            value = Events;
        else if (name == QLatin1String("Structure"))
            value = StructureChanges;
        else
            return TKVParameters::GetAttributeValue(name, value);
        return 0;
    }
    int SetAttributeValue(const QString& name, const QVariant& value) const override
    {
        if (name == QLatin1String("Block"))
            Block = value.toByteArray();
        else if (name == QLatin1String("Events"))
            Events = value.toString();
        else
            return TKVParameters::SetAttributeValue(name, value);
        return 0;
    }
    int Signal(TAMOCodes::AMOEvent event, int value) const override
    {
        if (event == TAMOCodes::amoStructureChanged)
            ++StructureChanges;
        return TKVParameters::Signal(event, value);
    }
    int SaveToStream(unsigned char** buffer, int) const override
    {
        if (Block == "THROW")
            throw std::runtime_error("cannot save");
        if (Block.isEmpty())
            return 0;
        *buffer = new unsigned char[size_t(Block.size())];
        std::memcpy(*buffer, Block.constData(), size_t(Block.size()));
        return int(Block.size());
    }
    void LoadFromStream(unsigned char* buffer, int size) override
    {
        Block = QByteArray(reinterpret_cast<const char*>(buffer), size);
        if (Block.startsWith("BAD"))
            throw std::runtime_error("damaged block");
    }
    void MidiToData(MidiEvent* events, int count) override
    {
        if (count == 0)
            Midi << QStringLiteral("end");
        for (int i = 0; i < count; ++i)
            Midi << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(events[i].Time)
                        .arg(int(events[i].Status))
                        .arg(int(events[i].Data1))
                        .arg(int(events[i].Data2))
                        .arg(int(events[i].Data3));
    }
    int DataToMidi(MidiEvent** events, bool) const override
    {
        if (Events == QLatin1String("THROW"))
            throw std::runtime_error("no events");
        const QStringList items = Events.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (items.isEmpty())
            return 0;
        *events = new MidiEvent[size_t(items.size())];
        for (int i = 0; i < items.size(); ++i) {
            const QStringList f = items[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            MidiEvent& e = (*events)[i];
            e.Time = f.value(0).toUInt();
            e.Status = uint8_t(f.value(1).toUInt());
            e.Data1 = uint8_t(f.value(2).toUInt());
            e.Data2 = uint8_t(f.value(3).toUInt());
            e.Data3 = uint8_t(f.value(4).toUInt());
        }
        return int(items.size());
    }
    void WriteCSText(int firstTable, int tableCount, int instrument, int instrumentCount,
                     FILE* score) const override
    {
        TAbstrMusicObject* owner = GetOwner();
        std::fprintf(score, "\n; %s tables %d+%d instruments %d+%d",
                     owner ? owner->GetName().toUtf8().constData() : "", firstTable, tableCount,
                     instrument, instrumentCount);
    }

    mutable QByteArray Block;
    mutable QString Events;
    mutable int StructureChanges = 0;
    QStringList Midi;
};

}  // namespace

KV_EXPORT int GetUniqueID() { return kvTypeId(FK_ID); }
KV_EXPORT int GetObjectFlags() { return FK_FLAGS; }
KV_EXPORT const char* GetObjectName() { return FK_NAME; }
KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    try {
        return new FkParms(factory);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORT void ShowHelp() {}

KV_EXPORT int FkLiveCount() { return liveCount; }
