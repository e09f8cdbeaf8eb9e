// A message sink whose modal dialogs are driven by the test instead of a
// user: the script runs on the dialog, and the result it leaves is the modal
// result (Rejected when it set none). Without a script the recording sink's
// ModalResult is returned.
#pragma once

#include <QDialog>
#include <functional>

#include "kvmessages.h"

class ScriptedSink : public KVRecordingSink {
public:
    std::function<void(QDialog*)> Script;
    int ExecModal(QDialog* dialog) override
    {
        Dialogs << dialog;
        if (!Script)
            return ModalResult;
        dialog->setResult(QDialog::Rejected);
        Script(dialog);
        return dialog->result();
    }
};
