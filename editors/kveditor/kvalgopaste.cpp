#include "kvalgopaste.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algopastefrm.h"
#include "kvmessages.h"
#include "pastealgoparms.h"

CAlgoPaste::CAlgoPaste(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "AlgoPaste", QKeySequence(Qt::CTRL | Qt::Key_B), "PASTE"),
      Parms(new TPasteAlgoParms(SharedFactory))
{
    GetForm();
}

CAlgoPaste::~CAlgoPaste()
{
    ReleaseForm();
    delete Parms;
}

// The dialog is a widget: it goes only while the application that made it
// still exists (at the end of a process it may already be gone).
void CAlgoPaste::ReleaseForm()
{
    if (Form && QCoreApplication::instance()) {
        Form->close();
        delete Form.data();
    }
}

TAlgoPasteForm* CAlgoPaste::GetForm()
{
    if (!Form && qobject_cast<QApplication*>(QCoreApplication::instance()))
        Form = new TAlgoPasteForm;
    return Form.data();
}

bool CAlgoPaste::IsEnabled(TAbstrMusicObject*)
{
    return !ClipboardEmpty();
}

int CAlgoPaste::Execute(TAbstrEventFilter*, TAbstrMusicObject* object, int start, int end)
{
    TAbstrParameters* target = object ? object->GetParameters() : nullptr;
    if (!target || !ClipHolder || ClipboardEmpty() || target->GetParmTypeID() != ClipHolder->GetParmTypeID() ||
        !(target->GetParmTypeFlags() & obfNoteTrack))
        return 1;
    TAbstrCompositionEngine* engine = SharedFactory ? SharedFactory->GetCompositionEngine() : nullptr;
    TAlgoPasteForm* form = GetForm();
    if (!engine || !form || kvExecModal(form) != QDialog::Accepted)
        return 1;

    // A paste run still going reads the options and the clipboard: it ends
    // before they are refilled (a new run would end it anyway).
    if (RunOwner && engine->IsComposing(RunOwner))
        engine->Stop();
    StopPlaybackOf(object);
    AddUndo("AlgoPaste", object, start, end);
    ReadOptions();
    BuildRunList(object, target);
    Parms->Clipboard = Clipboard;
    Parms->Target = target;
    RunOwner = target->GetOwner();
    engine->ComposeSelected(RunList, start, end, false);
    return 1;
}

void CAlgoPaste::ReadOptions()
{
    const TAlgoPasteForm& f = *Form;
    TPasteAlgoParms& p = *Parms;
    p.TransposeOn = f.Transpose->isChecked();
    p.TransposeAmount = p.TransposeOn ? f.TransposeAmt->value() : 0;
    p.InvertOn = f.Invert->isChecked();
    p.MirrorOn = f.Mirror->isChecked();
    p.MirrorAxis = f.InvertAmt->value();
    p.RetrogradeOn = f.Retro->isChecked();
    p.SlideOn = f.Slide->isChecked();
    p.Slide = int16_t(p.SlideOn ? f.SlideAmt->value() : 0);
    p.QuantStartOn = f.QStart->isChecked();
    p.QuantStart = int16_t(p.QuantStartOn ? TAlgoPasteForm::GridOf(f.QuantStart) : 1);
    p.QuantDurOn = f.QDur->isChecked();
    p.QuantDur = int16_t(p.QuantDurOn ? TAlgoPasteForm::GridOf(f.QuantDur) : 1);
    p.TimeScaleOn = f.TimeExpand->isChecked();
    p.TimeScale = int16_t(f.ExpandAmt->value());
}

// The objects that steer the composition before the target (not other note
// tracks), then the paste, then the target; what follows the target takes
// no part.
void CAlgoPaste::BuildRunList(TAbstrMusicObject* object, TAbstrParameters* target)
{
    RunList.clear();
    TParametersVector all;
    RootOf(object)->CollectParameters(all, 0);
    for (TAbstrParameters* parms : all) {
        if (parms == target) {
            RunList.push_back(static_cast<TAbstrParameters*>(Parms));
            RunList.push_back(target);
            return;
        }
        if (parms && !(parms->GetParmTypeFlags() & obfNoteTrack))
            RunList.push_back(parms);
    }
    // The target is not in its own tree: it alone, with the paste.
    RunList = {static_cast<TAbstrParameters*>(Parms), target};
}
