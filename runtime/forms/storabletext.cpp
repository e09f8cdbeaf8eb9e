// The note beside a name or comment box: see storabletext.h.
#include "storabletext.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ansitext.h"

namespace {

// The note's text for the characters that cannot be stored.
QString unstorableNote(const QString& characters)
{
    return QStringLiteral("%1 cannot be stored in the file: saved as \"?\"").arg(characters);
}

}  // namespace

TStorableTextNote::TStorableTextNote(QWidget* box, std::function<QString()> text)
    : Box(box), Text(std::move(text))
{
    setObjectName(QStringLiteral("kvUnstorableNote"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setMargin(2);
    QFont small = font();
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    hide();
    box->installEventFilter(this);
    connect(box, &QObject::destroyed, this, &QObject::deleteLater);
}

TStorableTextNote* TStorableTextNote::Watch(QLineEdit* box)
{
    if (!box)
        return nullptr;
    auto* note = new TStorableTextNote(box, [box] { return box->text(); });
    connect(box, &QLineEdit::textChanged, note, &TStorableTextNote::Check);
    note->Check();
    return note;
}

TStorableTextNote* TStorableTextNote::Watch(QPlainTextEdit* box)
{
    if (!box)
        return nullptr;
    auto* note = new TStorableTextNote(box, [box] { return box->toPlainText(); });
    connect(box, &QPlainTextEdit::textChanged, note, &TStorableTextNote::Check);
    note->Check();
    return note;
}

TStorableTextNote* TStorableTextNote::Watch(QComboBox* box)
{
    return box ? Watch(box->lineEdit()) : nullptr;
}

void TStorableTextNote::Check()
{
    const QString unstorable = kvUnstorableCharacters(Text());
    if (unstorable.isEmpty()) {
        hide();
        return;
    }
    if (parentWidget() != Box->window())
        setParent(Box->window());
    setText(unstorableNote(unstorable));
    adjustSize();
    Place();
    show();
    raise();
}

void TStorableTextNote::Place()
{
    QWidget* window = parentWidget();
    const QPoint at = Box->mapTo(window, QPoint(0, Box->height()));
    int y = at.y();
    if (y + height() > window->height())
        y = at.y() - height();  // no room below: over the box's bottom edge
    move(at.x(), y);
}

bool TStorableTextNote::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Box) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (!isHidden())
                Place();
            break;
        case QEvent::Show:
            Check();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, e);
}
