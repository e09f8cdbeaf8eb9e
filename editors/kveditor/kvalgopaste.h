// Algorithmic Paste: pastes the clipboard's notes into the selected note
// track through the composition engine, transformed as the dialog says, so
// that the track's own composing and the objects that steer it take part.
#pragma once

#include <QPointer>
#include <vector>

#include "kvabstreditor.h"

class TAlgoPasteForm;
class TPasteAlgoParms;

class CAlgoPaste : public TKVAbstrEditor {
public:
    CAlgoPaste(TAbstrUndoBuffer* undo, TAbstrFactory* factory);
    ~CAlgoPaste() override;

    bool IsEnabled(TAbstrMusicObject* object) override;
    int Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end) override;
    void ReleaseForm() override;

    TAlgoPasteForm* GetForm();

private:
    void ReadOptions();
    void BuildRunList(TAbstrMusicObject* object, TAbstrParameters* target);

    TPasteAlgoParms* Parms;
    std::vector<TAbstrParameters*> RunList;
    QPointer<TAlgoPasteForm> Form;
    TAbstrMusicObject* RunOwner = nullptr;  // the node the latest run composed; only compared
};
