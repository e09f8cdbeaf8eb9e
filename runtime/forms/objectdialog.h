// The base of the dialogs and forms that edit one parameter object without
// being modal: they close when their object is destroyed (the object's base
// asks for it), and their edits mark the object's composition changed, so
// that closing the composition asks to save them.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <functional>

#include "kvexport.h"

class TAbstrParameters;

class KV_API TObjectDialog : public QDialog {
    Q_OBJECT
public:
    TObjectDialog(QWidget* owner, TAbstrParameters* parameters);
    ~TObjectDialog() override;

    TAbstrParameters* Parameters;  // not owned; null once the object is gone
    // Set by the window that opens the dialog: makes a change of the object
    // an undo step of its own where an older record holds the object, so
    // that taking that record back keeps the setting chosen here. Gets the
    // object's state before the change and the dialog's session number.
    std::function<void(const QByteArray& before, quint64 session)> RecordChange;

    // Closes every open dialog of the object and makes each forget it.
    static void CloseFor(const TAbstrParameters* parameters);

protected:
    // The object's attribute as an int; 0 once the object is gone.
    int AttributeInt(const char* name) const;
    void MarkChanged() const;
    // Runs `write`, which changes the object, and marks the change; a real
    // change goes to RecordChange as well.
    void Change(const std::function<void()>& write);

private:
    const quint64 Session;  // this dialog's changes join one undo step
};
