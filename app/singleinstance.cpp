// The one-instance lock and the hand-over of a second start's path.
#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "kvlockfile.h"
#include "regularfile.h"

namespace {

// How long one try to reach the first instance waits for its answer.
constexpr int handOverWaitMs = 3000;
// How often a second start tries again while the first comes up.
constexpr int handOverRetryMs = 50;
// How long the listener pauses when the system has no descriptor to spare
// for a connection, which then waits in the queue.
constexpr int acceptRetryMs = 100;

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

// The program file of a process, by its folder entry and by its name as
// the system shows it (without the mark of a file deleted or replaced since
// it started).
struct ProgramFile {
    bool known = false;
    dev_t device = 0;
    ino_t node = 0;
    QString name;
};

ProgramFile programOf(const QByteArray& exeLink)
{
    ProgramFile program;
    struct stat info;
    if (::stat(exeLink.constData(), &info) == 0) {
        program.known = true;
        program.device = info.st_dev;
        program.node = info.st_ino;
    }
    QString target = QFile::symLinkTarget(QFile::decodeName(exeLink));
    target.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    program.name = QFileInfo(target).fileName();
    program.known = program.known || !program.name.isEmpty();
    return program;
}

}  // namespace

bool TSingleInstance::IsThisProgram(int connected)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (connected < 0 || ::getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
        peer.uid != ::getuid())
        return false;
    const ProgramFile self = programOf(QByteArrayLiteral("/proc/self/exe"));
    const ProgramFile other = programOf("/proc/" + QByteArray::number(qint64(peer.pid)) + "/exe");
    if (!self.known || !other.known)
        return false;
    // The same file, or a program of the same name (a build put in place
    // while the running one started from the file it replaced).
    return (self.node != 0 && self.device == other.device && self.node == other.node) ||
           (!self.name.isEmpty() && self.name == other.name);
}

TSingleInstance::TSingleInstance(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TSingleInstance::~TSingleInstance()
{
    // The socket goes before the lock does, when another start may already
    // be waiting to listen there.
    StopListening();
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
    // A lock that could be taken while an instance answers at the socket is
    // that instance's lock file, removed or replaced under it (a restore, a
    // sync tool, an editor saving by rename): it still runs, and this start
    // is a later one. The lock just taken goes again with its file.
    if (Answers())
        return false;
    FLock = std::move(lock);
    Listen();
    return true;
}

bool TSingleInstance::Answers() const
{
    // A socket file that a crashed run left refuses at once. A connection
    // alone proves nothing: the system accepts it for any listener, a hung
    // program of this user's or another user's socket, which never reads
    // what is handed over. Only this program listening as this user counts;
    // it may be stopped for now, and reads the file when it goes on.
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    const bool answered = socket.waitForConnected(handOverWaitMs) && IsThisProgram(int(socket.socketDescriptor()));
    socket.abort();
    return answered;
}

void TSingleInstance::Listen()
{
    const QByteArray native = QFile::encodeName(SocketPath());
    sockaddr_un address{};
    int error = ENAMETOOLONG;
    if (native.size() < qsizetype(sizeof(address.sun_path))) {
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Holding the lock, with nobody answering there, a socket file still
        // there is a crashed run's.
        ::unlink(native.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = errno;
        } else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            error = errno;
            ::close(fd);
        } else {
            // Only this user may connect, whatever the folder allows.
            ::chmod(native.constData(), S_IRUSR | S_IWUSR);
            struct stat made;
            if (::lstat(native.constData(), &made) == 0 && ::listen(fd, SOMAXCONN) == 0) {
                FListener = fd;
                FSocketDevice = quint64(made.st_dev);
                FSocketNode = quint64(made.st_ino);
                FNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
                connect(FNotifier, &QSocketNotifier::activated, this, &TSingleInstance::NewConnection);
                return;
            }
            error = errno;
            ::unlink(native.constData());
            ::close(fd);
        }
    }
    const QString inPlace = notASocket(SocketPath());
    FProblem = QString::fromLatin1(socketUnusable)
                   .arg(SocketPath(), inPlace.isEmpty() ? kvSystemReason(error)
                                                        : QStringLiteral("%1 is in its place").arg(inPlace));
}

void TSingleInstance::StopListening()
{
    if (FListener < 0)
        return;
    delete FNotifier;
    FNotifier = nullptr;
    // The name is given up only while it still names the socket this run
    // made: after its lock file was replaced, another start may have become
    // the first and listen there now, and its socket stays.
    const QByteArray native = QFile::encodeName(SocketPath());
    struct stat named;
    if (::lstat(native.constData(), &named) == 0 && quint64(named.st_dev) == FSocketDevice &&
        quint64(named.st_ino) == FSocketNode)
        ::unlink(native.constData());
    ::close(FListener);
    FListener = -1;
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
    for (;;) {
        const int peer = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                FNotifier->setEnabled(false);
                QTimer::singleShot(acceptRetryMs, this, [this] {
                    if (FNotifier)
                        FNotifier->setEnabled(true);
                });
            }
            return;  // none waiting
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(peer)) {
            ::close(peer);
            delete socket;
            continue;
        }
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
