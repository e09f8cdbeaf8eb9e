// What a crash, a power cut or a user leaves at a lock's or a socket's name,
// made there: the tests of the lock file, of the single-instance lock and of
// real starts each try every one of them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QSysInfo>
#include <functional>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "specialfiles.h"

// Writes `bytes` as the whole of the file at path.
inline bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The number of a process that has ended.
inline qint64 DeadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

struct LeftThing {
    const char* name;
    std::function<bool(const QString&)> make;
};

// Each thing that may be left, made at a path by its `make`; the dangling
// link leads to the path with ".gone" added.
inline const std::vector<LeftThing>& LeftThings()
{
    static const std::vector<LeftThing> things = {
        {"a dangling link", [](const QString& p) { return MakeLink(p + QStringLiteral(".gone"), p); }},
        {"an empty file", [](const QString& p) { return WriteWholeFile(p, {}); }},
        {"garbage", [](const QString& p) { return WriteWholeFile(p, QByteArray("\x01\xfe garbage\n", 11)); }},
        {"a dead process's lock",
         [](const QString& p) {
             return WriteWholeFile(p, QByteArray::number(DeadPid()) + "\nKorvane32\n" +
                                          QSysInfo::machineHostName().toUtf8() + '\n');
         }},
        // A crash or a power cut while the lock was written, its number
        // since given to another program (the parent of the test's process,
        // which outlives every start the test makes).
        {"a lock cut short after its first line, naming another program's live process",
         [](const QString& p) { return WriteWholeFile(p, QByteArray::number(qint64(getppid())) + '\n'); }},
        {"a folder", MakeFolder},
        {"a named pipe", MakeFifo},
    };
    return things;
}

// Takes away what a LeftThing made at path, and what its link led to.
inline void RemoveLeftThing(const QString& path)
{
    RemoveNode(path);
    RemoveNode(path + QStringLiteral(".gone"));
}
