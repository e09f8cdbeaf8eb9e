#include "closequery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "kvmessages.h"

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
    struct Button {
        const char* caption;
        int result;
    };
    for (const Button& b : {Button{"Cancel Close", crCancelClose}, Button{"Save", crSave},
                            Button{"&Close", crClose}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setAutoDefault(false);
        const int result = b.result;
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
    std::unique_ptr<TCloseDialog> dialog(new TCloseDialog(nullptr));
    dialog->Label1->setText(message);
    dialog->setProperty("kvQuestion", message);
    return kvExecModal(dialog.get());
}
