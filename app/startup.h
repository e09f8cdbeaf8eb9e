// What the entry point hands the main window besides the libraries: the
// command line as one path, and the substitutes for errors of the
// mathematical library.
#pragma once

#include <QString>
#include <QStringList>

// The program's arguments as the one command-line text (joined by blanks).
QString KVJoinCommandLine(const QStringList& arguments);

// The command line as a path: every double quote becomes a blank and the
// result is trimmed. A text longer than any path is no path (empty).
QString KVCleanCommandLine(const QString& commandLine);

// The record a floating-point error of the mathematical library comes with.
struct TMathException {
    enum : int { Domain = 1, Singularity = 2, Overflow = 3, Underflow = 4, TotalLoss = 5 };
    int Type = 0;
    const char* Name = "";
    double Arg1 = 0;
    double Arg2 = 0;
    double RetVal = 0;
};

// Puts a substitute into the record's result and answers 1, or answers 0
// when the error is left to the run time: roots and logarithms of negative
// values take the value of the positive argument, other domain errors 1.0,
// results too small the smallest normal float, too large the largest float.
int MathErrorHandler(TMathException* e);
