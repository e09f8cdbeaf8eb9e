// The one-instance lock and the hand-over of a second start's path.
#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include "regularfile.h"

namespace {

// How long a second start tries to reach the first one.
constexpr int handOverWaitMs = 3000;

const char* const lockUnusable =
    "The lock file \"%1\" cannot be used: %2.\nKorvane runs without it: another start of the program "
    "will not hand its file to this one.";

}  // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TSingleInstance::~TSingleInstance() = default;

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
    // Taking the lock opens what is at its name, which would block for good
    // on a named pipe; a folder there would never be taken. Either way no
    // other start can be found: this one runs alone, and says why.
    QString reason;
    if (!kvCheckSaveTarget(LockPath(), reason)) {
        FProblem = QString::fromLatin1(lockUnusable).arg(LockPath(), reason);
        return true;
    }
    FLock = std::make_unique<QLockFile>(LockPath());
    // A lock left by a crashed run names a process that no longer exists;
    // QLockFile then takes it over at once.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        FLock.reset();
        return false;
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket file still there is a crashed run's.
    QLocalServer::removeServer(SocketPath());
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::NewConnection);
    FServer->listen(SocketPath());
    return true;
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
