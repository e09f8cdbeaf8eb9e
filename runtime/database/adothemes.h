// The theme repository window: the stored themes listed by name and
// description, a new theme stored and shown for naming, and a chosen
// theme's bytes handed back.
#pragma once

#include "repositoryform.h"

class TADOThemeForm : public TRepositoryForm {
public:
    explicit TADOThemeForm(QWidget* owner);

    // Shows the list modally; 0.
    int Execute();
    // Stores the bytes as a new theme "New Theme", then shows the list so
    // that the user can name it; the new record's ID (0 when it was not
    // stored).
    int StoreTheme(const QByteArray& stream);
    // Shows the list; on OK the current theme's bytes replace `stream`
    // (an empty theme leaves it) and its ID is returned; 0 otherwise, and
    // when none is stored (said with the stop beep).
    int LoadTheme(QByteArray* stream);

    int TypeID = 0;

protected:
    void InsertClicked() override;
    void EditClicked() override;
};
