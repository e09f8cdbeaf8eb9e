// The preset repository window: named copies of a parameter object's state,
// listed for one kind of object, stored from and handed back as the
// caller's bytes, which the repository never looks into. The pattern
// window (adopatterns) is the same window over the algorithm database.
#pragma once

#include "repositoryform.h"

class TADOPresetForm : public TRepositoryForm {
public:
    explicit TADOPresetForm(QWidget* owner);

    // Stores source (all of it) as a new entry of the kind (id 0) or into
    // the entry id; the entry's ID when the window closes with OK, and name
    // then holds the Name of the record current at OK; 0 otherwise.
    int ExecuteSave(QString& name, int kindID, int id, QByteArray* source);
    // The ID of the entry current at OK, its Name in name and its bytes in
    // destination (an empty blob leaves destination as it was); 0 when the
    // window closes otherwise, or when the kind has no entry (said, with
    // the stop beep, without a window).
    int ExecuteLoad(QString& name, int kindID, QByteArray* destination);

    // A new entry of EntryName, KindID and Source's bytes, made current;
    // nothing while Source is null. Its ID, 0 when it was not stored.
    int InsertEntry();
    // The current entry's bytes replaced by Source's.
    void StoreEntry();

    QString EntryName;
    QByteArray* Source = nullptr;  // not owned
    int KindID = 0;

protected:
    TADOPresetForm(QWidget* owner, const TRepositoryKind& kind, const char* nothingSavedText);

    void InsertClicked() override;
    void EditClicked() override;
    void RefreshClicked() override;

private:
    const char* NothingSavedText;
};
