// A message sink whose modal dialogs are driven by the test instead of a
// user: the script runs on the dialog, and the result it leaves is the modal
// result (Rejected when it set none). Without a script the recording sink's
// ModalResult is returned. A question (the close question) is answered as
// the recording sink answers questions.
#pragma once

#include <QDialog>
#include <functional>

#include "kvmessages.h"

class ScriptedSink : public KVRecordingSink {
public:
    std::function<void(QDialog*)> Script;
    int ExecModal(QDialog* dialog) override
    {
        int answer = 0;
        if (AnswerQuestion(dialog, answer))
            return answer;
        Dialogs << dialog;
        if (!Script)
            return ModalResult;
        dialog->setResult(QDialog::Rejected);
        Script(dialog);
        return dialog->result();
    }
};
