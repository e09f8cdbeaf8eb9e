// The Composition menu's commands on the active view's selection, the
// inserted algorithm, and the "Mute Off" and "Solo Off" panels. Whatever a
// command changes in the selected objects is kept in the file, so each marks
// the composition changed.
#include <QVariant>

#include "absmusicform.h"
#include "abstriodevice.h"
#include "kvwindowmessages.h"
#include "mainform.h"
#include "mainformutil.h"

namespace {

// The parameter objects of an object and everything below it.
TParametersVector parametersBelow(TAbstrMusicObject* object)
{
    TParametersVector parameters;
    object->CollectParameters(parameters, 0);
    return parameters;
}

}  // namespace

void TKorvaneMainForm::InsertAlgorithm(int uniqueID)
{
    try {
        if (TAbstrMusicForm* view = ActiveView())
            kvSendMessage(view, WM_INSERTALGORITHM, uniqueID, 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::SetSelectedCompositionMode(int mode)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr;
        if (!selected)
            return;
        for (TAbstrParameters* p : parametersBelow(selected))
            if (p)
                p->SetCompositionMode(TAbstrParameters::CompMode(mode));
        MarkCompositionChanged(selected);
        kvSendMessage(view, WM_COMPOSEMODECHANGED, reinterpret_cast<intptr_t>(selected), 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::SetSelectedPitchMap(int value)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr;
        if (!selected)
            return;
        for (TAbstrParameters* p : parametersBelow(selected))
            if (p)
                p->SetAttributeValue(QStringLiteral("PitchMap"), QVariant(value));
        MarkCompositionChanged(selected);
    } catch (...) {
    }
}

void TKorvaneMainForm::ResetCompositionTime()
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (!view)
            return;
        const int length = attributeInt(RootOf(view->GetRootObject()), "Length");
        view->SetStartTime(0);
        view->SetEndTime(length);
    } catch (...) {
    }
}

void TKorvaneMainForm::SignalSelected(TAbstrMusicObject::AMOEvent code)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr) {
            selected->Signal(code, 0);
            MarkCompositionChanged(selected);
        }
    } catch (...) {
    }
}

// "Mute Off" and "Solo Off": one switch off on every instrument of the
// active composition; the views redraw their panels.
void TKorvaneMainForm::SwitchOffEveryInstrument(void (TAbstrInstrument::*setSwitch)(bool), bool repaint)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* root = view ? RootOf(view->GetRootObject()) : nullptr;
        if (!root)
            return;
        for (TAbstrParameters* p : parametersBelow(root))
            if (TAbstrInstrument* instrument = p ? p->GetInstrument() : nullptr)
                (instrument->*setSwitch)(false);
        if (repaint)
            view->update();
        kvSendMessage(view, WM_MUTESOLOCHANGED, reinterpret_cast<intptr_t>(root), 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::MutePanelClick()
{
    SwitchOffEveryInstrument(&TAbstrInstrument::SetMute, false);
}

void TKorvaneMainForm::SoloPanelClick()
{
    SwitchOffEveryInstrument(&TAbstrInstrument::SetSolo, true);
}
