// Runs kvtool (or an outside program) as a process, as kvtool's end-to-end
// tests do: with the user's environment, but a private data and runtime
// folder under the test's work folder and no display.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include "kvtestpaths.h"

struct ProcessResult {
    int Code = -1;  // also when the process did not start or crashed
    QString Out;
    QString Errors;
};

// Makes the folders "data" and "runtime" under `work`, the runtime folder
// private as it must be; false when one cannot be made.
inline bool MakeToolFolders(const QString& work)
{
    const QDir folder(work);
    return folder.mkpath(QStringLiteral("data")) && folder.mkpath(QStringLiteral("runtime")) &&
           QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The environment of a run: the user's, with the data and runtime folders
// of MakeToolFolders and the offscreen platform.
inline QProcessEnvironment ToolEnvironment(const QString& work)
{
    const QDir folder(work);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

inline void StartProcess(QProcess& process, const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, const QString& folder)
{
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
}

inline ProcessResult FinishProcess(QProcess& process)
{
    ProcessResult result;
    if (!process.waitForStarted())
        return result;
    process.waitForFinished(-1);
    result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

inline ProcessResult RunProcess(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& environment, const QString& folder)
{
    QProcess process;
    StartProcess(process, program, arguments, environment, folder);
    return FinishProcess(process);
}

inline QString KvtoolPath() { return QStringLiteral(KV_BIN_DIR "/kvtool"); }

// The lines of kvtool's "info" output below the root's line, trimmed.
inline QStringList InfoLinesBelowRoot(const QString& out)
{
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}
