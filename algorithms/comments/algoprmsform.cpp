// The comment editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "algoparms.h"
#include "ansitext.h"
#include "kvalgoform.h"
#include "storabletext.h"

namespace kvcomments {

const char* const kAboutText = "Comments v1.2";

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms& algo, QWidget* parent) : QDialog(parent), Algo(algo)
{
    setObjectName(QStringLiteral("TAlgoParmsForm"));
    setWindowTitle(QStringLiteral("Comment"));
    resize(294, 289);
    setMinimumSize(280, 242);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    const TComment* comment = Algo.GetCurrentComment();
    Name = new QLineEdit(comment ? comment->Name : QString(), this);
    Name->setObjectName(QStringLiteral("Name"));
    TStorableTextNote::Watch(Name);
    Name->setFixedWidth(226);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->SetColor(comment ? comment->Color : 0xFFFFFF);
    Memo = new QPlainTextEdit(comment ? comment->Text : QString(), this);
    Memo->setObjectName(QStringLiteral("Memo"));
    TStorableTextNote::Watch(Memo);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ShownName = Name->text();
    ShownText = Memo->toPlainText();
    CloseBtn = new QPushButton(QStringLiteral("Ok"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // The colour is the comment's at once, under the lock the run reads it with.
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        auto lock = Algo.LockSections();
        if (TComment* current = Algo.GetCurrentComment())
            current->Color = color;
    });

    auto* menus = new QMenuBar(this);
    kvplugin::AddHelpAndAbout(menus, &Algo, QLatin1String(kAboutText));
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    auto* top = new QHBoxLayout;
    top->addWidget(Name);
    top->addWidget(ColorPanel);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(Memo, 1);
    layout->addWidget(CloseBtn, 0, Qt::AlignRight);
}

// The comment keeps what the file will hold: a character the note said
// cannot be stored is the "?" that a save writes, in the band and in the
// form, before the save as after it.
void TAlgoParmsForm::WriteBack(TComment& comment) const
{
    if (Name->text() != ShownName)
        comment.Name = kvAsStored(Name->text());
    if (Memo->toPlainText() != ShownText)
        comment.Text = kvAsStored(Memo->toPlainText());
}

}  // namespace kvcomments
