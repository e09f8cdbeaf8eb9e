/*
 * Builds and reads the two drag payloads as decimal text under their own MIME types, and runs
 * drags through kvRunDrag, which uses the stored runner when one is set and a toolkit QDrag
 * otherwise.
 */
#include "kvdrag.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace {

TDragRunner& dragRunner()
{
    // Empty until kvSetDragRunner stores one; an empty function tests false in kvRunDrag.
    static TDragRunner runner;
    return runner;
}

}  // namespace

QMimeData* kvAlgorithmIdMime(int uniqueID)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kAlgorithmIdMimeType), QByteArray::number(uniqueID));
    return data;
}

bool kvReadAlgorithmId(const QMimeData* data, int& uniqueID)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kAlgorithmIdMimeType)))
        return false;
    bool ok = false;
    // Surrounding whitespace is ignored; text that is not a whole int returns false and leaves
    // uniqueID as it was.
    const int id = data->data(QString::fromLatin1(kAlgorithmIdMimeType)).trimmed().toInt(&ok);
    if (ok)
        uniqueID = id;
    return ok;
}

QMimeData* kvTreeRowMime(const void* view, const void* object)
{
    auto* data = new QMimeData;
    // The process id lets kvReadTreeRow reject a row dropped from another process, whose addresses
    // name nothing here.
    const QByteArray token = QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                             QByteArray::number(quintptr(view)) + ' ' + QByteArray::number(quintptr(object));
    data->setData(QString::fromLatin1(kTreeRowMimeType), token);
    return data;
}

bool kvReadTreeRow(const QMimeData* data, TTreeRowToken& token)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kTreeRowMimeType)))
        return false;
    const QList<QByteArray> parts = data->data(QString::fromLatin1(kTreeRowMimeType)).split(' ');
    // Exactly three space-separated numbers are needed; any other count, a number that fails to
    // parse or another pid gives false without touching token.
    if (parts.size() != 3)
        return false;
    bool pidOk = false, viewOk = false, objectOk = false;
    const qint64 pid = parts[0].toLongLong(&pidOk);
    const quintptr view = quintptr(parts[1].toULongLong(&viewOk));
    const quintptr object = quintptr(parts[2].toULongLong(&objectOk));
    if (!pidOk || !viewOk || !objectOk || pid != QCoreApplication::applicationPid())
        return false;
    token.View = view;
    token.Object = object;
    return true;
}

Qt::DropAction kvRunDrag(QWidget* source, QMimeData* data)
{
    if (const TDragRunner& runner = dragRunner()) {
        // The runner gets the data but not their ownership: they are deleted when it returns.
        std::unique_ptr<QMimeData> owned(data);
        return runner(source, owned.get());
    }
    // The QDrag is a child of source and takes the data; move and copy are offered, with move
    // preferred.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    return drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

TDragRunner kvSetDragRunner(TDragRunner runner)
{
    // The stored runner is moved out before it is replaced, so the caller gets the old one back to
    // restore later.
    TDragRunner previous = std::move(dragRunner());
    dragRunner() = std::move(runner);
    return previous;
}
