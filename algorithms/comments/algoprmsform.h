// The comment editor: a small modal form on the object's current comment.
// Its name and text reach the comment when it closes, its colour at once.
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvplugin {
class TColorPanel;
}

namespace kvcomments {

class TAlgoParms;
struct TComment;

extern const char* const kAboutText;

class TAlgoParmsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlgoParmsForm(TAlgoParms& algo, QWidget* parent = nullptr);

    // The texts the user changed into the comment. A text only looked at
    // stays as stored: the edit box keeps its lines apart with "\n" alone,
    // where a comment may hold "\r\n".
    void WriteBack(TComment& comment) const;

    QLineEdit* Name = nullptr;
    kvplugin::TColorPanel* ColorPanel = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    TAlgoParms& Algo;
    QString ShownName;
    QString ShownText;
};

}  // namespace kvcomments
