/*
 * Handles what every object dialog has in common. Each dialog joins a static list when built and
 * leaves it when freed, so CloseFor can find the dialogs of one object. Change wraps an edit with
 * state reads for RecordChange, then marks the composition.
 */
#include "objectdialog.h"

#include <vector>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "editorsave.h"
#include "editorwatch.h"
#include "kvclosekey.h"
#include "kvpreset.h"

namespace {

// Dialogs live on the main thread only, as every widget does.
std::vector<TObjectDialog*>& openDialogs()
{
    static std::vector<TObjectDialog*> dialogs;
    return dialogs;
}

}  // namespace

TObjectDialog::TObjectDialog(QWidget* owner, TAbstrParameters* parameters)
    : QDialog(owner), Parameters(parameters), Session(TEditorWatch::NewSession())
{
    // Closing frees the dialog, and its destructor takes it off the list.
    setAttribute(Qt::WA_DeleteOnClose);
    openDialogs().push_back(this);
    // The lambda reads Parameters each time it runs, so after CloseFor clears it the save key
    // finds no composition.
    kvGiveSaveKey(this, [this] { return Parameters ? Parameters->GetOwner() : nullptr; });
    kvGiveCloseKey(this);
}

TObjectDialog::~TObjectDialog()
{
    auto& dialogs = openDialogs();
    for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
        if (*it == this) {
            dialogs.erase(it);
            break;
        }
    }
}

void TObjectDialog::CloseFor(const TAbstrParameters* parameters)
{
    if (!parameters)
        return;
    // Closing may free a dialog and so change the list: work on a copy.
    const std::vector<TObjectDialog*> dialogs = openDialogs();
    for (TObjectDialog* dialog : dialogs) {
        if (dialog->Parameters != parameters)
            continue;
        // Parameters is cleared before close, so code run on closing finds no object and writes
        // nothing to it.
        dialog->Parameters = nullptr;
        dialog->close();
    }
}

int TObjectDialog::AttributeInt(const char* name) const
{
    QVariant value;
    if (Parameters)
        Parameters->GetAttributeValue(QString::fromLatin1(name), value);
    // With no object the variant stays invalid, and toInt gives 0.
    return value.toInt();
}

void TObjectDialog::MarkChanged() const
{
    if (Parameters)
        MarkCompositionChanged(Parameters->GetOwner());
}

void TObjectDialog::Change(const std::function<void()>& write)
{
    if (!Parameters)
        return;
    // The state is read only when a recorder is set.
    const QByteArray before = RecordChange ? kvParametersState(*Parameters) : QByteArray();
    write();
    if (RecordChange && Parameters && kvParametersState(*Parameters) != before)
        RecordChange(before, Session);
    // The mark is made even when the state came out the same.
    MarkChanged();
}
