#include "adothemes.h"

#include "kvmessages.h"
#include "repositoryblobs.h"

namespace {

// The texts the user sees, in one place.
const char* const NoThemesText = "NO saved THEMES exist for this component.";
const char* const NewThemeName = "New Theme";

const TRepositoryKind ThemeKind = {"Korvane Themes Repository",
                                   dfCmpData,
                                   "tblThemes",
                                   "ThemeData",
                                   "theme",
                                   {QStringLiteral("Name"), QStringLiteral("Description")},
                                   {120, 180},
                                   340,
                                   320,
                                   false};

}  // namespace

TADOThemeForm::TADOThemeForm(QWidget* owner) : TRepositoryForm(ThemeKind, owner) {}

int TADOThemeForm::Execute()
{
    OpenTable();
    kvExecModal(this);
    return 0;
}

int TADOThemeForm::StoreTheme(const QByteArray& stream)
{
    if (!OpenTable())
        return 0;
    const int id = InsertRecord(QString::fromLatin1(NewThemeName), TypeID, stream);
    if (id == 0)
        return 0;
    Refresh(id);
    kvExecModal(this);
    return id;
}

int TADOThemeForm::LoadTheme(QByteArray* stream)
{
    if (!OpenTable())
        return 0;
    if (RecordCount() == 0) {
        kvBeep();
        kvShowMessage(QString::fromLatin1(NoThemesText));
        return 0;
    }
    if (kvExecModal(this) != QDialog::Accepted)
        return 0;
    const int id = CurrentID();
    if (id == 0)
        return 0;
    QByteArray blob;
    qint64 length = 0;
    if (!ReadBlob(id, LargestThemeBlob, blob, length) && length <= LargestThemeBlob)
        return 0;  // the data layer failed, and said so
    TTheme theme;
    if (length > LargestThemeBlob || ReadThemeBlob(blob, theme) == TBlobRead::Damaged) {
        kvShowMessage(QStringLiteral("The theme \"%1\" (%2) of the database \"%3\" holds damaged data; nothing was "
                                     "loaded.")
                          .arg(CurrentName())
                          .arg(id)
                          .arg(DataFileName(Kind.File)));
        return 0;
    }
    if (stream && !blob.isEmpty())
        *stream = blob;
    return id;
}

void TADOThemeForm::InsertClicked()
{
    const int id = InsertRecord(QString::fromLatin1(NewThemeName), TypeID, QByteArray(""));
    if (id != 0)
        Refresh(id);
}

void TADOThemeForm::EditClicked() { Refresh(); }
