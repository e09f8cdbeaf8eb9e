/*
 * Opens the preset list modally for one kind, either to save the caller's bytes or to load an
 * entry's bytes back. ExecuteSave inserts a new entry before the window shows and deletes it again
 * unless the window is accepted. For an existing id it filters the list to that entry and writes
 * only on OK. ExecuteLoad lists read-only, lets ChooseRecord pick an entry, and fetches the chosen
 * entry's blob.
 */
#include "adopresets.h"

#include <QPushButton>

#include "kvmessages.h"

namespace {

const TRepositoryKind PresetKind = {"Korvane Presets Repository",
                                    dfPresets,
                                    "tblPresetData",
                                    "PresetData",
                                    "preset",
                                    {QStringLiteral("Name"), QStringLiteral("Description")},
                                    {120, 140},
                                    300,
                                    306,
                                    true};

const char* const NoPresetsText = "NO saved DATA PRESETS exist for this component.";

// The caller's bytes are handed back whole; a blob past this is not a
// state block any caller wrote.
const qint64 LargestEntry = qint64(1) << 30;

}  // namespace

TADOPresetForm::TADOPresetForm(QWidget* owner) : TADOPresetForm(owner, PresetKind, NoPresetsText) {}

TADOPresetForm::TADOPresetForm(QWidget* owner, const TRepositoryKind& kind, const char* nothingSavedText)
    : TRepositoryForm(kind, owner), NothingSavedText(nothingSavedText)
{
}

int TADOPresetForm::InsertEntry()
{
    if (!Source)
        return 0;
    const int id = InsertRecord(EntryName, KindID, *Source);
    if (id != 0)
        Refresh(id);
    return id;
}

void TADOPresetForm::StoreEntry()
{
    if (Source)
        WriteBlob(CurrentID(), *Source);
}

void TADOPresetForm::InsertClicked() { InsertEntry(); }

void TADOPresetForm::EditClicked()
{
    StoreEntry();
    Refresh();
}

void TADOPresetForm::RefreshClicked()
{
    // Drops the single-entry filter that ExecuteSave sets for an existing id, so the refreshed
    // list shows every entry of the kind.
    SetIDFilter(0);
    Refresh();
}

int TADOPresetForm::ExecuteSave(QString& name, int kindID, int id, QByteArray* source)
{
    EntryName = name;
    Source = source;
    KindID = kindID;
    CancelButton()->hide();
    SetKindFilter(kindID);
    SetIDFilter(id);
    if (!OpenTable())
        return 0;
    int inserted = 0;
    // A new entry is stored before the window appears, so it already sits in the list, current,
    // while the window is open.
    if (id == 0) {
        inserted = InsertEntry();
        if (inserted == 0)
            return 0;  // nothing was stored, and the data layer said why
    }
    if (kvExecModal(this) != QDialog::Accepted) {
        // Exactly the entry this call made goes again; one the user deleted
        // already is gone as wished.
        if (inserted != 0)
            DeleteRecord(inserted);
        return 0;
    }
    int result = inserted;
    if (id != 0) {
        StoreEntry();
        result = CurrentID();
    }
    name = CurrentName();
    return result;
}

int TADOPresetForm::ExecuteLoad(QString& name, int kindID, QByteArray* destination)
{
    KindID = kindID;
    SetKindFilter(kindID);
    SetReadOnly(true);
    if (!OpenTable())
        return 0;
    const int id = ChooseRecord(NothingSavedText);
    if (id == 0)
        return 0;
    QByteArray blob;
    const TFetch fetch = FetchBlob(id, LargestEntry, blob);
    // Entries over LargestEntry (2^30 bytes) come back as TooLarge, the only failure reported
    // here; any other failed fetch returns 0 without a message of its own.
    if (fetch == TFetch::TooLarge)
        ReportFailure(QStringLiteral("the entry \"%1\" is too large to load").arg(CurrentName()));
    if (fetch != TFetch::Fetched)
        return 0;
    name = CurrentName();
    if (destination && !blob.isEmpty())
        *destination = blob;
    return id;
}
