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

    void WriteBack(TComment& comment) const;

    QLineEdit* Name = nullptr;
    kvplugin::TColorPanel* ColorPanel = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    TAlgoParms& Algo;
};

}  // namespace kvcomments
