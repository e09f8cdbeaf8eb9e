// The one-instance rule: the first start holds a lock file (which a crashed
// run does not leave held) and listens on a local socket; a later start hands
// its command line, one path, to the first over that socket and ends. Both
// live in a private per-user folder; what arrives on the socket is outside
// input and is accepted only as one bounded line of text. A lock file that
// was replaced under a running instance (a restore, a sync tool) no longer
// shows it, but its socket still answers: a start hands over to the
// program that answers there as this user (a stopped one too), while any
// other listener counts for nothing, and an instance removes only the
// socket it made. No start ends
// without a word: what keeps the lock or the socket from working is said,
// naming it, and a file that cannot be handed over is said, naming the file.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;
class QSocketNotifier;
class KVLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The longest path, in bytes of UTF-8, that a hand-over may carry.
    static constexpr int MaxPathBytes = 4096;

    explicit TSingleInstance(const QString& name = QStringLiteral("Korvane32Instance"),
                             QObject* parent = nullptr);
    ~TSingleInstance() override;

    // What became of a second start's file.
    enum class THandOver {
        Delivered,  // the running instance has it
        TakenOver,  // the running instance went: this start is the first now
        Failed,     // not delivered: Problem says so, naming the file
    };

    // True when this process is the first instance (it then holds the lock
    // and listens); false when a live instance holds the lock, or answers at
    // the socket. A lock that no live instance holds (empty, garbage, a dead
    // process's) is taken over. Something else than a file at the lock's name (a named pipe, a
    // folder, a link) makes this start a first instance without lock or
    // hand-over, and Problem says so; so does a socket it cannot listen on.
    bool Acquire();
    // Why the lock, the socket or a hand-over failed, naming it; empty when
    // nothing did.
    const QString& Problem() const { return FProblem; }
    // Hands path to the running instance once; true when it was delivered.
    bool HandOver(const QString& path);
    // For a start that found the lock held: hands path over, trying again for
    // up to waitMs while the running instance may still be coming up (it holds
    // the lock before it listens), and becomes the first instance should the
    // lock come free meanwhile.
    THandOver HandOverOrTakeOver(const QString& path, int waitMs = DefaultHandOverWaitMs);
    static constexpr int DefaultHandOverWaitMs = 10000;

    // The private folder of the lock and the socket.
    static QString Folder();
    QString LockPath() const;
    QString SocketPath() const;

    // A received line as a path: valid UTF-8, one line without control
    // characters, not empty, not longer than MaxPathBytes; else empty.
    static QString AcceptedPath(const QByteArray& line);

signals:
    void PathReceived(const QString& path);

private:
    bool TakeLock();
    bool Answers() const;
    // Whether the listener at the other end of a connected socket is this
    // program, run by this user.
    static bool IsThisProgram(int connected);
    void Listen();
    void StopListening();
    void NewConnection();
    void ReadFrom(QLocalSocket* socket);

    QString FName;
    QString FProblem;
    qint64 FHolder = 0;  // the process the lock was last found held by
    std::unique_ptr<KVLockFile> FLock;
    int FListener = -1;  // the listening socket; -1 when not listening
    QSocketNotifier* FNotifier = nullptr;
    // The socket file this run made, the only one it removes.
    quint64 FSocketDevice = 0;
    quint64 FSocketNode = 0;
};
