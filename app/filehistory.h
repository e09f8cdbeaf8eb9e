// The recent-files list: the projects used before the current one, newest
// first, offered in the "Reopen" submenu and kept in the text file "History"
// of the user's data folder.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class TAbstrFactory;

class TFileHistory {
public:
    // fileName: the list's file (read now when it exists, written by the
    // destructor); menu: the "Reopen" submenu; factory: opens a chosen entry.
    TFileHistory(int maxCount, const QString& fileName, QMenu* menu, TAbstrFactory* factory);
    ~TFileHistory();
    TFileHistory(const TFileHistory&) = delete;
    TFileHistory& operator=(const TFileHistory&) = delete;

    // Makes path the current file (empty: none); the previous current file
    // goes to the top of the list.
    void Add(const QString& path);
    // Opens the entry at that position of the submenu.
    void MenuClick(int index);

    const QStringList& List() const { return FList; }
    const QString& Current() const { return FCurrent; }

private:
    void Rebuild();

    TAbstrFactory* FFactory;
    QStringList FList;
    QString FCurrent;
    QMenu* FMenu;
    int FMaxCount;
    QString FFileName;
    bool FClosing = false;
};
