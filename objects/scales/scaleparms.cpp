// The scale track: see scaleparms.h.
#include "scaleparms.h"

#include <memory>

#include "abstrcompenv.h"
#include "kvkindpicture.h"
#include "progchordfrm.h"

namespace kvscales {

namespace {
const char* const kImageResource = ":/KV11Scales/IMAGE0";
}  // namespace

TScaleParms::TScaleParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TChordParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
}

kvchords::TChordParms* TScaleParms::NewSameKind() const
{
    // The same factory, type id and flags, so a copy made through the chord track's code is again
    // a scale track.
    return new TScaleParms(d_factory, ParmTypeID, ParmTypeFlags);
}

int TScaleParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // The chord track's own handling is skipped: only the base parameters' handling sees the
    // event.
    return TKVParameters::Signal(event, value);
}

TAbstrParameters::CompState TScaleParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // Outside an active run the environment is left untouched.
    if (CompositionState != csActive)
        return CompositionState;
    const THarmony& h = HarmonyAt(time);
    if (h.Found)
        env.SetScalePitches(h.Scale);
    else
        env.SetScaleByID(-1, -1, 0);
    return CompositionState;
}

TMEvent* TScaleParms::CopyTMEvent(const TMEvent*, int8_t) const
{
    return nullptr;
}

TCEChordEvent TScaleParms::NewEventFields() const
{
    TCEChordEvent fields;
    // Only the root is set; every other field keeps its default.
    fields.ScaleRoot = 0;
    return fields;
}

bool TScaleParms::EditEvent(TCEChordEvent*& event) const
{
    // The form is deleted when Edit returns or throws.
    std::unique_ptr<TProgChordForm> form(new TProgChordForm(this));
    return form->Edit(event);
}

}  // namespace kvscales
