// The note beside a name or comment box: see storabletext.h.
#include "storabletext.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <vector>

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
    setWordWrap(true);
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
    // A key in a long text looks at the characters it added, not the whole.
    connect(box->document(), &QTextDocument::contentsChange, note,
            [note](int position, int, int added) { note->PieceChanged(position, added); });
    note->Check();
    return note;
}

TStorableTextNote* TStorableTextNote::Watch(QComboBox* box)
{
    return box ? Watch(box->lineEdit()) : nullptr;
}

// While every character can be stored, removing keeps it so, and only
// what was added needs a look. A change of the whole document (a text set
// at once) is looked at whole.
void TStorableTextNote::PieceChanged(int position, int added)
{
    constexpr int kPiece = 4096;
    const QTextDocument* document = static_cast<QPlainTextEdit*>(Box)->document();
    if (Clean && added <= kPiece && kvStoredAsIs(kvAddedText(document, position, added)))
        return;
    Check();
}

QString kvAddedText(const QTextDocument* document, int position, int added)
{
    added = std::max(0, std::min(added, document->characterCount() - 1 - position));
    QString piece(added, Qt::Uninitialized);
    for (int i = 0; i < added; ++i) {
        QChar c = document->characterAt(position + i);
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xFDD0 ||
            c.unicode() == 0xFDD1)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
        piece[i] = c;
    }
    return piece;
}

void TStorableTextNote::Check()
{
    const QString unstorable = kvUnstorableCharacters(Text());
    Clean = unstorable.isEmpty();
    if (unstorable.isEmpty()) {
        if (!isHidden()) {
            hide();
            MakeRoom();
        }
        return;
    }
    Note = unstorableNote(unstorable);
    ShowNote();
}

void TStorableTextNote::Place()
{
    if (PlaceInColumn())
        return;
    if (Column) {
        Column->removeWidget(this);
        Column = nullptr;
    }
    if (parentWidget() != Box->window()) {
        const bool shown = isVisible();
        setParent(Box->window());
        if (shown)
            show();
    }
    PlaceInFreeSpace();
}

namespace {

// The layouts from `layout` down to the item that holds `w`, each with the
// index of the item that leads on; false when `w` is not in it.
bool pathTo(QLayout* layout, QWidget* w, std::vector<std::pair<QLayout*, int>>& path)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && pathTo(item->layout(), w, path))) {
            path.insert(path.begin(), {layout, i});
            return true;
        }
    }
    return false;
}

// The innermost vertical box layout that holds the box or a widget holding
// it, with the index of the item that holds it there.
QBoxLayout* columnOf(QWidget* box, int& index)
{
    for (QWidget* w = box; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        std::vector<std::pair<QLayout*, int>> path;
        if (!parent || !parent->layout() || !pathTo(parent->layout(), w, path))
            continue;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            auto* column = qobject_cast<QBoxLayout*>(it->first);
            if (column && column->direction() == QBoxLayout::TopToBottom) {
                index = it->second;
                return column;
            }
        }
    }
    return nullptr;
}

// What the controls of the window cover, in its coordinates: every shown
// control without shown children, every group box (its caption and frame)
// and every scrolled area (its rows are drawn, not children).
std::vector<QRect> coveredIn(QWidget* window, const QWidget* note)
{
    std::vector<QRect> covered;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w == note || note->isAncestorOf(w) || w->isWindow() || !w->isVisibleTo(window))
            continue;
        bool leaf = true;
        for (QObject* child : w->children()) {
            auto* c = qobject_cast<QWidget*>(child);
            if (c && c != note && !c->isWindow() && c->isVisibleTo(window))
                leaf = false;
        }
        auto* scrolled = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (leaf || qobject_cast<QGroupBox*>(w) || (scrolled && scrolled->viewport() == w))
            covered.push_back(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    return covered;
}

// The note with every word that is wider than a line (a long list of
// characters) shortened to fit one.
QString wordsWithin(const QString& note, const QFontMetrics& metrics, int width)
{
    QStringList words = note.split(QLatin1Char(' '));
    for (QString& word : words)
        if (metrics.horizontalAdvance(word) > width)
            word = metrics.elidedText(word, Qt::ElideRight, width);
    return words.join(QLatin1Char(' '));
}

}  // namespace

// The width the note may take: its column's, or the window's.
int TStorableTextNote::WidthAllowed() const
{
    int index = -1;
    if (QBoxLayout* column = columnOf(Box, index)) {
        const int width = column->contentsRect().width();
        if (width > 0)
            return width;
    }
    return std::max(Box->window()->width() - 8, Box->width());
}

// Shows the note: on one line where it fits, else broken into lines as
// wide as the room allows, the whole note in its tooltip; with `again` the
// place is found anew even when the note is as it was (the box moved).
void TStorableTextNote::ShowNote(bool again)
{
    const int allowed = WidthAllowed();
    const int frame = 2 * (margin() + frameWidth());
    const QFontMetrics metrics = fontMetrics();
    const QString shown = wordsWithin(Note, metrics, std::max(allowed - frame - 4, 1));
    const int width = std::min(metrics.horizontalAdvance(shown) + frame + 4, allowed);
    setToolTip(Note);
    // Typing on past a note already in place moves nothing: finding a free
    // place looks over every control of the window.
    if (!again && !isHidden() && text() == shown && this->width() == width && window() == Box->window())
        return;
    setText(shown);
    setFixedSize(width, heightForWidth(width));
    Place();
    show();
    if (!Column)
        raise();
    MakeRoom();
}

namespace {

// The height a form or group of fixed height had before a note made it
// taller, kept on it so that it comes back to that height.
const char* const kHeightBeforeNote = "kvHeightBeforeNote";

}  // namespace

// A column inside a form or group of fixed height cannot make room by
// itself: its layout would squeeze the controls below the note to a few
// pixels. Each such container from the column out to the window grows by
// what its controls need, and goes back to its own height once the note is
// hidden. Containers that size themselves are left to their layouts.
void TStorableTextNote::MakeRoom()
{
    if (!Column)
        return;
    for (QWidget* w = Column->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QLayout* layout = w->layout();
        if (!layout || layout->sizeConstraint() == QLayout::SetFixedSize ||
            w->minimumHeight() != w->maximumHeight())
            continue;
        const QVariant before = w->property(kHeightBeforeNote);
        const int own = before.isValid() ? before.toInt() : w->maximumHeight();
        const int needed = std::max(own, layout->totalMinimumSize().height());
        // Back at its own height, the container is its owner's again: a size
        // set later is the one the next note starts from.
        w->setProperty(kHeightBeforeNote, needed == own ? QVariant() : QVariant(own));
        if (needed != w->maximumHeight())
            w->setFixedHeight(needed);
    }
}

// In a column the note stands just below the item that holds the box; the
// column makes room for it.
bool TStorableTextNote::PlaceInColumn()
{
    int index = -1;
    QBoxLayout* column = columnOf(Box, index);
    if (!column)
        return false;
    if (column == Column && column->indexOf(this) == index + 1)
        return true;
    if (Column) {
        Column->removeWidget(this);
        Column = nullptr;
        column = columnOf(Box, index);
        if (!column)
            return false;
    }
    column->insertWidget(index + 1, this, 0, Qt::AlignLeft);
    Column = column;
    return true;
}

// Under the box, over it, to its right, to its left: the first of these
// that covers no control; else the free place nearest the box; else, in a
// window full of controls, under the box (over its bottom edge when there
// is no room below).
void TStorableTextNote::PlaceInFreeSpace()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    const QRect box(Box->mapTo(window, QPoint(0, 0)), Box->size());
    const QRect bounds = window->rect();
    const std::vector<QRect> covered = coveredIn(window, this);
    const auto isFree = [&](const QRect& r) {
        if (!bounds.contains(r))
            return false;
        for (const QRect& c : covered)
            if (c.intersects(r))
                return false;
        return true;
    };
    const int w = width(), h = height();
    const int x = std::clamp(box.left(), 0, std::max(0, bounds.width() - w));
    const QPoint tried[] = {{x, box.bottom() + 1}, {x, box.top() - h}, {box.right() + 1, box.top()},
                            {box.left() - w, box.top()}};
    for (const QPoint& at : tried)
        if (isFree(QRect(at, size()))) {
            move(at);
            return;
        }
    QPoint best;
    qint64 nearest = -1;
    for (int y = 0; y + h <= bounds.height(); y += 4)
        for (int left = 0; left + w <= bounds.width(); left += 4) {
            const QRect r(left, y, w, h);
            const qint64 dx = left - box.left(), dy = y - box.bottom();
            const qint64 distance = dx * dx + dy * dy;
            if ((nearest < 0 || distance < nearest) && isFree(r)) {
                best = r.topLeft();
                nearest = distance;
            }
        }
    if (nearest >= 0) {
        move(best);
        return;
    }
    int y = box.bottom() + 1;
    if (y + h > bounds.height())
        y = box.bottom() + 1 - h;
    move(x, y);
}

bool TStorableTextNote::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Box) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (!isHidden())
                ShowNote(true);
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
