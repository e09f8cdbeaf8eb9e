// A test object module: one kind whose id, flags, name and icon come from
// the build (TF_ID, TF_FLAGS, TF_NAME; TF_NO_NAME leaves out GetObjectName).
// Its parameter objects count themselves, answer Signal and the "Probe"
// attribute with a reply the test sets, and log their compose calls into
// the environment under their data id and tell how they were last drawn.
#include <QString>

#include "abstrcompenv.h"
#include "kvexport.h"
#include "kvparameters.h"
#include "typeid.h"

namespace {

int liveCount = 0;
int helpCount = 0;

class TfParms : public TKVParameters {
public:
    explicit TfParms(TAbstrFactory* factory) : TKVParameters(factory, kvTypeId(TF_ID), TF_FLAGS)
    {
        ++liveCount;
    }
    ~TfParms() override { --liveCount; }

    TAbstrParameters* Clone() const override
    {
        auto* copy = new TfParms(d_factory);
        copy->Reply = Reply;
        copy->SetDataID(GetDataID());
        return copy;
    }
    int Signal(TAMOCodes::AMOEvent event, int value) const override
    {
        ++Signals;
        LastSignal = event;
        return Reply;
    }
    int GetAttributeValue(const QString& name, QVariant& value) const override
    {
        if (name == QLatin1String("Signals")) {
            value = Signals;
            return 0;
        }
        if (name == QLatin1String("LastSignal")) {
            value = int(LastSignal);
            return 0;
        }
        if (name == QLatin1String("Drawn")) {
            value = Drawn;
            return 0;
        }
        if (name == QLatin1String("Probe")) {
            ++Probes;
            value = Probes;
            return Reply;
        }
        return TKVParameters::GetAttributeValue(name, value);
    }
    int SetAttributeValue(const QString& name, const QVariant& value) const override
    {
        if (name == QLatin1String("Reply")) {
            Reply = value.toInt();
            return 0;
        }
        if (name == QLatin1String("Probe")) {
            ++Probes;
            return Reply;
        }
        return TKVParameters::SetAttributeValue(name, value);
    }
    CompState PreCompose(TAbstrCompEnvironment& env, int, int) override
    {
        env.SetTimeStep(GetDataID());
        return CompositionState;
    }
    CompState Compose(TAbstrCompEnvironment& env, int) override
    {
        env.RequestTime(GetDataID());
        return CompositionState;
    }
    void PostCompose(TAbstrCompEnvironment& env, int) override { env.SetTempo(GetDataID()); }
    void Display(TAbstrMusicForm&, const TDataDisplayInfo& info, QRect&, int from, int to) const override
    {
        Drawn = QStringLiteral("%1 %2 %3").arg(info.Color, 0, 16).arg(from).arg(to);
    }

    mutable int Reply = 1;
    mutable int Signals = 0;
    mutable int Probes = 0;
    mutable QString Drawn;
    mutable TAMOCodes::AMOEvent LastSignal = TAMOCodes::amoReserved;
};

}  // namespace

KV_EXPORT int GetUniqueID() { return kvTypeId(TF_ID); }
KV_EXPORT int GetObjectFlags() { return TF_FLAGS; }
#ifndef TF_NO_NAME
KV_EXPORT const char* GetObjectName() { return TF_NAME; }
#endif
KV_EXPORT TAbstrParameters* CreateObject(TAbstrFactory* factory)
{
    try {
        return new TfParms(factory);
    } catch (...) {
        return nullptr;
    }
}
KV_EXPORT void ShowHelp() { ++helpCount; }

KV_EXPORT int TfLiveCount() { return liveCount; }
KV_EXPORT int TfHelpCount() { return helpCount; }
