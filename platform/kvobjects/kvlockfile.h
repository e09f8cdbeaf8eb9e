// A lock file that processes of one user share: the single-instance lock
// and the lock beside each database. A lock is held only while its holder
// keeps its system lock on the file; only where the file system gives no
// system locks is it held while the process the file names is seen to run
// the program it names. What a crash or a power cut leaves (an empty file,
// garbage, a lock cut short, a dead process's lock, a number that any other
// process has since) is taken over at once, not after a timeout. Nothing at
// the lock's name is ever opened in a way that could block or follow a
// link: a named pipe, a folder or a link there makes the lock unusable, with
// a reason the caller says naming the path. The file holds what Qt's lock
// files hold (process id, program name, host name, machine and boot ids), so
// that either kind of lock sees the other's.
#pragma once

#include <QString>

#include "kvexport.h"

class KV_API KVLockFile {
public:
    enum class TState {
        Locked,    // this object holds the lock
        Held,      // a live process holds it
        Unusable,  // something at the name cannot be a lock: Problem says why
    };

    explicit KVLockFile(const QString& path);
    ~KVLockFile();
    KVLockFile(const KVLockFile&) = delete;
    KVLockFile& operator=(const KVLockFile&) = delete;

    // Takes the lock, waiting at most timeoutMs while a live process holds
    // it (0: one look).
    TState TryLock(int timeoutMs);
    // Lets go of the lock and removes its file; nothing when not held.
    void Unlock();
    bool IsLocked() const { return FFd >= 0; }

    const QString& Path() const { return FPath; }
    // Why the last TryLock found the name unusable, as the system's errors
    // read, without the path: "not a regular file (a named pipe)", "a link
    // that leads to no file".
    const QString& Problem() const { return FProblem; }
    // The process the last TryLock found holding the lock; 0 when unknown.
    qint64 HolderPid() const { return FHolder; }

    // True when the contents of a lock file show a live holder: the whole
    // lock, naming a process of this machine and boot that is seen to run
    // the program the file names. What decides where the file system gives
    // no system locks.
    static bool NamesLiveProcess(const QByteArray& contents);
    // What this process writes into a lock it takes.
    static QByteArray OwnContents();
    // Tests: called when this process has just made the lock's file, before
    // it takes its system lock (the moment another taker may come between).
    static void SetAfterCreateHook(void (*hook)(const QString& path));

private:
    enum class TAttempt { Locked, Held, Unusable, Again };
    TAttempt Attempt();

    QString FPath;
    QString FProblem;
    qint64 FHolder = 0;
    int FFd = -1;
};
