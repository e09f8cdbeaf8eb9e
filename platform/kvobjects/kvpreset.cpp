#include "kvpreset.h"

#include <QVariant>
#include <limits>

#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"

QByteArray kvParametersState(const TAbstrParameters& parms)
{
    TAbstrMusicObject* root = RootOf(parms.GetOwner());
    const auto changed = [root] {
        QVariant value;
        if (root)
            root->GetAttributeValue(QStringLiteral("Changed"), value);
        return value.toBool();
    };
    const bool was = changed();
    unsigned char* bytes = nullptr;
    const int size = parms.SaveToStream(&bytes, 0);
    QByteArray state = bytes && size > 0 ? QByteArray(reinterpret_cast<const char*>(bytes), size) : QByteArray();
    delete[] bytes;
    if (root && changed() != was) {
        if (was)
            root->Signal(TAMOCodes::amoContentsChanged, 0);
        else
            root->SetAttributeValue(QStringLiteral("Changed"), false);
    }
    return state;
}

namespace {

QByteArray instrumentOf(const TAbstrParameters& parms)
{
    TAbstrInstrument* instrument = parms.GetInstrument();
    if (!instrument)
        return {};
    char* raw = nullptr;
    const int size = instrument->SaveToStream(&raw);
    QByteArray record(raw, raw && size > 0 ? size : 0);
    delete[] raw;
    return record;
}

void emptyEvents(TAbstrParameters& parms)
{
    parms.DeleteTMEventRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Throws what the object's reader throws.
void load(TAbstrParameters& parms, QByteArray& block)
{
    parms.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
}

}  // namespace

bool kvLoadPreset(TAbstrParameters& parms, QByteArray preset)
{
    const QByteArray instrument = instrumentOf(parms);
    QByteArray own = kvParametersState(parms);
    // The readers of the note, controller and tempo tracks and of the
    // composition add a block's events to those the object has (an object
    // that a project or a copy fills starts empty): the object is emptied
    // first, and gets its own state back when the preset is refused.
    const auto keepOwn = [&parms, &own] {
        emptyEvents(parms);
        try {
            load(parms, own);
        } catch (...) {
        }
    };
    emptyEvents(parms);
    const QByteArray emptied = kvParametersState(parms);
    try {
        load(parms, preset);
    } catch (...) {
        keepOwn();
        return false;
    }
    // A reader passes a block of a layout it does not read over without a
    // word; every block starts with its layout.
    if (preset.left(4) != own.left(4) && kvParametersState(parms) == emptied) {
        keepOwn();
        return false;
    }
    if (TAbstrInstrument* now = parms.GetInstrument(); now && !instrument.isEmpty())
        now->LoadFromStream(reinterpret_cast<const unsigned char*>(instrument.constData()), int(instrument.size()));
    return true;
}
