// The main window's settings kept in the database: its window state, the
// real-time compose switch and the default view.
#include <QAction>

#include "abstrdbconnect.h"
#include "mainform.h"

namespace {

// A whole number setting's text; a text that is not one keeps the default.
int settingNumber(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

}  // namespace

void TKorvaneMainForm::ReadSettings()
{
    if (!DBConnection)
        return;
    try {
        QString value = QStringLiteral("0");
        DBConnection->GetSetting(QStringLiteral("MainScreenMode"), value);
        FSavedWindowState = settingNumber(value, 0);
        value = QStringLiteral("0");
        DBConnection->GetSetting(QStringLiteral("AutoPlay"), value);
        RealTime->setChecked(settingNumber(value, 0) != 0);
        value = QStringLiteral("-1");
        DBConnection->GetSetting(QStringLiteral("DefaultView"), value);
        const int view = settingNumber(value, -1);
        if (view >= 0)
            MarkDefaultView(view);
    } catch (...) {
    }
}

void TKorvaneMainForm::WriteSettings()
{
    if (!DBConnection)
        return;
    try {
        const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        DBConnection->SetSetting(QStringLiteral("MainScreenMode"), QString::number(state));
        DBConnection->SetSetting(QStringLiteral("AutoPlay"), QString::number(RealTime->isChecked() ? 1 : 0));
        DBConnection->SetSetting(QStringLiteral("DefaultView"), QString::number(FDefaultView));
    } catch (...) {
    }
}
