/*
 * Builds the modal warning asked before closing with unsaved work, with three buttons returning
 * crCancelClose, crSave and crClose. One button table drives both the buttons the constructor
 * creates and the caption and result lists that CloseMsg attaches as properties, so captions and
 * codes stay paired in one place. reject turns Escape and the close box into crCancelClose.
 * CloseMsg makes a parentless dialog, sets its text and returns whatever kvExecModal gives for it.
 */
#include "closequery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "kvmessages.h"

namespace {

// One button: its caption, where "&" marks the accelerator letter, and the code done() ends the
// dialog with.
struct TCloseButton {
    const char* Caption;
    int Result;
};
// This order is both the left-to-right order of the buttons and the index order of kvButtons and
// kvResults.
const TCloseButton kButtons[] = {{"Cancel Close", TCloseDialog::crCancelClose},
                                 {"Save", TCloseDialog::crSave},
                                 {"&Close", TCloseDialog::crClose}};

}  // namespace

TCloseDialog::TCloseDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Korvane Warning"));
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    for (const TCloseButton& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.Caption), this);
        // With autoDefault off, a button that takes focus does not become the Return target, so
        // Return stays on Cancel Close.
        button->setAutoDefault(false);
        // Return, as Escape and the close box, keeps the window and its
        // unsaved work: closing without saving is chosen only by its button.
        button->setDefault(b.Result == crCancelClose);
        const int result = b.Result;
        // The lambda holds the code by value and ends the dialog with it.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void TCloseDialog::reject()
{
    done(crCancelClose);
}

int TCloseDialog::CloseMsg(const QString& message)
{
    // The dialog has no parent; the unique_ptr deletes it when CloseMsg returns, also if the
    // launcher throws.
    std::unique_ptr<TCloseDialog> dialog(new TCloseDialog(nullptr));
    dialog->Label1->setText(message);
    // A recording sink answers the dialog as a question (kvmessages.h).
    dialog->setProperty("kvQuestion", message);
    // Parallel lists: the caption at index i returns the result at index i.
    QStringList captions;
    QVariantList results;
    for (const TCloseButton& b : kButtons) {
        captions << QString::fromLatin1(b.Caption);
        results << b.Result;
    }
    dialog->setProperty("kvButtons", captions);
    dialog->setProperty("kvResults", results);
    return kvExecModal(dialog.get());
}
