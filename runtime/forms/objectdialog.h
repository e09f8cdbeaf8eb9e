// The base of the dialogs and forms that edit one parameter object without
// being modal: they close when their object is destroyed (the object's base
// asks for it), and their edits mark the object's composition changed, so
// that closing the composition asks to save them.
#pragma once

#include <QDialog>

#include "kvexport.h"

class TAbstrParameters;

class KV_API TObjectDialog : public QDialog {
    Q_OBJECT
public:
    TObjectDialog(QWidget* owner, TAbstrParameters* parameters);
    ~TObjectDialog() override;

    TAbstrParameters* Parameters;  // not owned; null once the object is gone

    // Closes every open dialog of the object and makes each forget it.
    static void CloseFor(const TAbstrParameters* parameters);

protected:
    // The object's attribute as an int; 0 once the object is gone.
    int AttributeInt(const char* name) const;
    void MarkChanged() const;
    // Escape closes as the close box does, so the dialog's closing steps run.
    void keyPressEvent(QKeyEvent* event) override;
};
