// A short note beside a box where the user types a name or a comment, shown
// while the text holds a character that the project file cannot store (its
// texts are Windows-1252): such a character would come back as "?" after
// saving, and the user is told so as it is typed rather than finding it
// lost later. No message box: typing goes on.
#pragma once

#include <QLabel>
#include <functional>

#include "kvexport.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The note watches the box for as long as both live; when it shows it is a
// child of the box's window (whatever window the box has by then), placed
// under the box, or over its bottom edge when the window has no room below.
// It is hidden while every character can be stored.
class KV_API TStorableTextNote : public QLabel {
    Q_OBJECT
public:
    static TStorableTextNote* Watch(QLineEdit* box);
    static TStorableTextNote* Watch(QPlainTextEdit* box);
    // An editable combo box: its line edit is watched.
    static TStorableTextNote* Watch(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TStorableTextNote(QWidget* box, std::function<QString()> text);
    void Check();
    void Place();

    QWidget* Box;
    std::function<QString()> Text;
};
