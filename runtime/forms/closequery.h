// The question asked before something with unsaved changes closes.
#pragma once

#include <QDialog>

#include "kvexport.h"

class QLabel;

class KV_API TCloseDialog : public QDialog {
    Q_OBJECT
public:
    enum : int { crCancelClose = 3, crSave = 4, crClose = 5 };

    explicit TCloseDialog(QWidget* owner = nullptr);

    // Asks the question modally (through the modal launcher): 3 keep it
    // open, 4 save first, 5 close without saving.
    static int CloseMsg(const QString& message);

    QLabel* Label1;

public slots:
    // Escape and the close box keep the thing open.
    void reject() override;
};
