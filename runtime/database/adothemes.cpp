/*
 * Runs the theme repository window. StoreTheme inserts the bytes under a fixed name and shows the
 * list. LoadTheme lets the user choose a record, fetches its blob under a size limit, and hands
 * the bytes back only if they decode as a theme.
 */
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
    // Stored with the form's TypeID; 0 means the insert failed and no window is shown.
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
    const int id = ChooseRecord(NoThemesText);
    if (id == 0)
        return 0;
    QByteArray blob;
    // A Failed fetch returns 0 silently, while TooLarge is reported as damaged like a blob that
    // does not decode.
    const TFetch fetch = FetchBlob(id, LargestThemeBlob, blob);
    if (fetch == TFetch::Failed)
        return 0;
    TTheme theme;
    if (fetch == TFetch::TooLarge || ReadThemeBlob(blob, theme) == TBlobRead::Damaged) {
        ReportDamaged(id, QStringLiteral("nothing was loaded"));
        return 0;
    }
    // The raw blob is returned, not the decoded theme, which serves only to check it.
    if (stream && !blob.isEmpty())
        *stream = blob;
    return id;
}

void TADOThemeForm::InsertClicked()
{
    // The Insert button adds a record with empty bytes under the same fixed name.
    const int id = InsertRecord(QString::fromLatin1(NewThemeName), TypeID, QByteArray(""));
    if (id != 0)
        Refresh(id);
}

// Editing only refreshes the list.
void TADOThemeForm::EditClicked() { Refresh(); }
