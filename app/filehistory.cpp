#include "filehistory.h"

#include <QFile>
#include <QMenu>
#include <QTextStream>

#include "abstrfactory.h"
#include "kvmessages.h"
#include "regularfile.h"
#include "savefile.h"

namespace {

const char* const couldNotSave = "Could not save history file";
const char* const errorCaption = "Error";
// A line longer than this is no path of ours; it is skipped.
constexpr int maxLine = 4096;

}  // namespace

TFileHistory::TFileHistory(int maxCount, const QString& fileName, QMenu* menu, TAbstrFactory* factory)
    : FFactory(factory), FMenu(menu), FMaxCount(maxCount), FFileName(fileName)
{
    // The file is outside input: a bounded number of bounded lines is read
    // from a regular file, and whatever cannot be read is left out.
    QFile file;
    QString refused;
    if (kvOpenRegularFile(file, FFileName, refused, true) == KVFileRefusal::None) {
        while (!file.atEnd() && FList.size() < FMaxCount) {
            const QByteArray line = file.readLine(maxLine + 2);
            if (line.size() > maxLine && !line.endsWith('\n')) {
                while (!file.atEnd() && !file.readLine(maxLine + 2).endsWith('\n')) {}
                continue;
            }
            const QString path = QString::fromUtf8(line).trimmed();
            if (!path.isEmpty())
                FList << path;
        }
    }
    Rebuild();
}

TFileHistory::~TFileHistory()
{
    FClosing = true;
    Add(QString());
    if (FList.isEmpty())
        return;
    // Written beside the old list and put in its place only when whole.
    QByteArray lines;
    for (const QString& path : FList)
        lines += path.toUtf8() + "\r\n";
    KVSaveFile file(FFileName);
    QString reason;
    const bool written = kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, lines, reason);
    if (!written)
        kvShowError(QString::fromLatin1(couldNotSave), QString::fromLatin1(errorCaption));
}

void TFileHistory::Add(const QString& path)
{
    // The frame hands the active project's path over at every refresh; the
    // submenu, which may be open, is rebuilt only when the list changes.
    if (path == FCurrent && !FClosing)
        return;
    if (!FCurrent.isEmpty())
        FList.prepend(FCurrent);
    if (!path.isEmpty())
        for (int i = 0; i < FList.size(); ++i)
            if (FList[i].compare(path, Qt::CaseInsensitive) == 0) {
                FList.removeAt(i);
                break;
            }
    FCurrent = path;
    Rebuild();
}

void TFileHistory::Rebuild()
{
    if (!FClosing && FMenu)
        FMenu->clear();
    while (FList.size() > FMaxCount)
        FList.removeLast();
    if (FClosing || !FMenu)
        return;
    FMenu->setEnabled(!FList.isEmpty());
    for (int j = 0; j < FList.size(); ++j) {
        QAction* item = FMenu->addAction(QStringLiteral("&%1 %2").arg(j + 1).arg(FList[j]));
        QObject::connect(item, &QAction::triggered, item, [this, j] { MenuClick(j); });
    }
}

void TFileHistory::MenuClick(int index)
{
    if (index < 0 || index >= FList.size() || !FFactory)
        return;
    // Copied: the list changes when the file becomes current.
    const QString path = FList[index];
    try {
        // Current by its path: an imported file's view has no file name. A
        // file that was open already keeps the name its composition knows.
        if (FFactory->OpenFile(path))
            Add(FFactory->GetOpenedFileName());
    } catch (...) {
    }
}
