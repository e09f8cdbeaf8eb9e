// The one-instance lock and the hand-over of a second start's path.
#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <sys/stat.h>

#include "kvlockfile.h"
#include "regularfile.h"

namespace {

// How long one try to reach the first instance waits for its answer.
constexpr int handOverWaitMs = 3000;
// How often a second start tries again while the first comes up.
constexpr int handOverRetryMs = 50;

const char* const lockUnusable =
    "The lock file \"%1\" cannot be used: %2.\nKorvane runs without it: another start of the program "
    "will not hand its file to this one.";
const char* const socketUnusable =
    "The socket \"%1\" cannot be used: %2.\nKorvane runs without it: another start of the program "
    "will not hand its file to this one.";
const char* const handOverFailed =
    "The file \"%1\" could not be handed to the Korvane that is running: %2.\nOpen it there from the File menu.";

// What is at path when it is no socket (a folder no start can take away);
// empty when nothing or a socket is there.
QString notASocket(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISSOCK(info.st_mode))
        return QString();
    return kvNodeKindName(info.st_mode);
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TSingleInstance::~TSingleInstance()
{
    // The server removes its socket by name when it closes: that must come
    // before the lock goes, when another start may already listen there.
    if (FServer)
        FServer->close();
    FLock.reset();
}

QString TSingleInstance::Folder()
{
    // Qt makes this folder the user's own (mode 0700) or refuses it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString TSingleInstance::LockPath() const { return QDir(Folder()).filePath(FName + QStringLiteral(".lock")); }

QString TSingleInstance::SocketPath() const { return QDir(Folder()).filePath(FName); }

bool TSingleInstance::Acquire()
{
    if (Folder().isEmpty())
        return true;  // nowhere to keep a lock: run alone, as a first instance
    return TakeLock();
}

bool TSingleInstance::TakeLock()
{
    // A lock left by a crashed run, or half-written by a power cut, names no
    // live process and is taken over at once. Something that cannot be a
    // lock (a named pipe, a folder, a link) is never opened: no other start
    // can be found then, and this one runs alone and says why.
    auto lock = std::make_unique<KVLockFile>(LockPath());
    switch (lock->TryLock(0)) {
    case KVLockFile::TState::Held: FHolder = lock->HolderPid(); return false;
    case KVLockFile::TState::Unusable:
        FProblem = QString::fromLatin1(lockUnusable).arg(LockPath(), lock->Problem());
        return true;
    case KVLockFile::TState::Locked: break;
    }
    FLock = std::move(lock);
    Listen();
    return true;
}

void TSingleInstance::Listen()
{
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket file still there is a crashed run's.
    QLocalServer::removeServer(SocketPath());
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::NewConnection);
    if (FServer->listen(SocketPath()))
        return;
    const QString inPlace = notASocket(SocketPath());
    FProblem = QString::fromLatin1(socketUnusable)
                   .arg(SocketPath(), inPlace.isEmpty() ? FServer->errorString()
                                                        : QStringLiteral("%1 is in its place").arg(inPlace));
}

bool TSingleInstance::HandOver(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    if (bytes.isEmpty() || bytes.size() > MaxPathBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(handOverWaitMs))
        return false;
    socket.write(bytes + '\n');
    const bool written = socket.waitForBytesWritten(handOverWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOverWaitMs);
    return written;
}

TSingleInstance::THandOver TSingleInstance::HandOverOrTakeOver(const QString& path, int waitMs)
{
    QDeadlineTimer deadline(qMax(waitMs, 0));
    QString inPlace;
    for (;;) {
        if (HandOver(path))
            return THandOver::Delivered;
        if (TakeLock())
            return THandOver::TakenOver;
        // The running instance cannot take a folder away: it never listens.
        inPlace = notASocket(SocketPath());
        if (inPlace == kvNodeKindName(S_IFDIR) || deadline.hasExpired())
            break;
        QThread::msleep(handOverRetryMs);
    }
    QString reason = inPlace == kvNodeKindName(S_IFDIR)
                         ? QStringLiteral("%1 is in the place of its socket \"%2\"").arg(inPlace, SocketPath())
                         : QStringLiteral("it does not answer at \"%1\"").arg(SocketPath());
    // The user can only find out what keeps the lock from its file.
    reason += QStringLiteral("; its lock file \"%1\" is held").arg(LockPath());
    if (FHolder > 0)
        reason += QStringLiteral(" by process %1").arg(FHolder);
    FProblem = QString::fromLatin1(handOverFailed).arg(path, reason);
    return THandOver::Failed;
}

QString TSingleInstance::AcceptedPath(const QByteArray& line)
{
    if (line.isEmpty() || line.size() > MaxPathBytes)
        return {};
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString path = decode(line);
    if (decode.hasError())
        return {};
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return {};
    return path;
}

void TSingleInstance::NewConnection()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

void TSingleInstance::ReadFrom(QLocalSocket* socket)
{
    // One line per connection; a peer that sends more than a path's worth
    // without a line end is cut off.
    if (socket->property("kvDone").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("kvBuffer").toByteArray();
    buffer += socket->read(MaxPathBytes + 2 - buffer.size());
    const int end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > MaxPathBytes) {
            socket->setProperty("kvDone", true);
            socket->abort();
        } else {
            socket->setProperty("kvBuffer", buffer);
        }
        return;
    }
    socket->setProperty("kvDone", true);
    socket->setProperty("kvBuffer", QVariant());
    const QString path = AcceptedPath(buffer.left(end));
    socket->disconnectFromServer();
    if (!path.isEmpty())
        emit PathReceived(path);
}
