// The one-instance rule: the first start holds a lock file (which a crashed
// run does not leave held) and listens on a local socket; a later start hands
// its command line, one path, to the first over that socket and ends. Both
// live in a private per-user folder; what arrives on the socket is outside
// input and is accepted only as one bounded line of text.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The longest path, in bytes of UTF-8, that a hand-over may carry.
    static constexpr int MaxPathBytes = 4096;

    explicit TSingleInstance(const QString& name = QStringLiteral("Korvane32Instance"),
                             QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is the first instance (it then holds the lock
    // and listens); false when another instance runs. Something else than a
    // file at the lock's name (a named pipe, a folder) makes this start a
    // first instance without lock or hand-over, and Problem says so.
    bool Acquire();
    // Why the lock could not be used, naming it; empty when it could.
    const QString& Problem() const { return FProblem; }
    // Hands path to the running instance; true when it was delivered.
    bool HandOver(const QString& path);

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
    void NewConnection();
    void ReadFrom(QLocalSocket* socket);

    QString FName;
    QString FProblem;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};
