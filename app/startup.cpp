/*
 * Turns the arguments into a path and supplies substitute results for math library errors: the
 * arguments are joined with blanks, every double quote becomes a blank, the text is trimmed, and
 * an overlong text is rejected.
 */
#include "startup.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Longer than any path the file system takes.
constexpr int maxCommandLine = 4096;

}  // namespace

QString KVJoinCommandLine(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')); }

QString KVCleanCommandLine(const QString& commandLine)
{
    QString path = commandLine;
    path.replace(QLatin1Char('"'), QLatin1Char(' '));
    path = path.trimmed();
    // The length is checked after trimming, so 4097 characters give an empty path and 4096 pass.
    if (path.size() > maxCommandLine)
        return {};
    return path;
}

int MathErrorHandler(TMathException* e)
{
    if (!e)
        return 0;
    switch (e->Type) {
    case TMathException::Domain:
        // Example: sqrt with Arg1 -4 yields 2, while a null Name falls through to 1.0.
        if (e->Name && std::strcmp(e->Name, "sqrt") == 0)
            e->RetVal = std::sqrt(-e->Arg1);
        else if (e->Name && std::strcmp(e->Name, "log10") == 0)
            e->RetVal = std::log10(-e->Arg1);
        else
            e->RetVal = 1.0;
        return 1;
    case TMathException::Singularity:
    case TMathException::Underflow:
        e->RetVal = FLT_MIN;
        return 1;
    case TMathException::Overflow:
    case TMathException::TotalLoss:
        e->RetVal = FLT_MAX;
        return 1;
    default:
        return 0;
    }
}
