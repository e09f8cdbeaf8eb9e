// A short note beside a box where the user types a name or a comment, shown
// while the text holds a character that the project file cannot store (its
// texts are Windows-1252): such a character would come back as "?" after
// saving, and the user is told so as it is typed rather than finding it
// lost later. No message box: typing goes on.
#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

#include "kvexport.h"

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;

// The characters that a change of `document` added at `position`, as
// toPlainText() gives them: line and paragraph ends as "\n", a no-break
// space as a space. `added` is cut to the text: a change that reaches the
// end counts the document's closing paragraph end too.
KV_API QString kvAddedText(const QTextDocument* document, int position, int added);

// The note watches the box for as long as both live, and covers no other
// control: where a column of the box's form (a vertical box layout holding
// the box, or a widget that holds it) can take it, it joins that column just
// below the box, and the controls below make room (a form or group of fixed
// height that holds the column grows while the note is shown); elsewhere it
// takes the free place of the box's window nearest the box (under it, over
// it, beside it). It is hidden while every character can be stored. It never
// runs past the form's edge: the note breaks into lines as wide as its
// column (or the window) allows, and a list of characters too long for a
// line is shortened, the whole note then in its tooltip.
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
    void PieceChanged(int position, int added);
    void ShowNote(bool again = false);
    int WidthAllowed() const;
    void Place();
    bool PlaceInColumn();
    void PlaceInFreeSpace();
    void MakeRoom();

    QWidget* Box;
    QPointer<QBoxLayout> Column;  // the layout the note stands in, if any
    std::function<QString()> Text;
    QString Note;  // the whole note, as the tooltip holds it
    bool Clean = false;  // the last check found every character storable
};
