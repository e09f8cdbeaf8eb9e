// The command line as one path, and the substitutes of the math-error
// handler.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

#include "loadmodules.h"
#include "startup.h"

// Each case goes through KVJoinCommandLine and then KVCleanCommandLine, so the whole path from the
// argument list to the cleaned path is checked. For example, the two words "/home/u/my" and
// "songs/a.kvp" come back as "/home/u/my songs/a.kvp", and one argument of 5000 letters comes back
// empty.
TEST(CommandLine, IsCleanedToOnePath)
{
    struct Case {
        const char* name;
        QStringList arguments;
        const char* path;
    } cases[] = {
        {"empty", {}, ""},
        {"plain path", {"/home/u/song.kvp"}, "/home/u/song.kvp"},
        {"quoted path with blanks", {"\"/home/u/my songs/a b.kvp\""}, "/home/u/my songs/a b.kvp"},
        {"unquoted words join into one path", {"/home/u/my", "songs/a.kvp"}, "/home/u/my songs/a.kvp"},
        {"quotes inside become blanks", {"/a\"b.kvp"}, "/a b.kvp"},
        {"only quotes", {"\"\""}, ""},
        {"surrounding blanks trimmed", {"  /x.kvp  "}, "/x.kvp"},
        {"longer than any path", {QString(5000, QLatin1Char('a'))}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVCleanCommandLine(KVJoinCommandLine(c.arguments)), QString::fromUtf8(c.path)) << c.name;
}

// The return value tells whether the handler substituted a result: 1 when it did, 0 when it left
// the result alone. Domain errors of sqrt and log10 yield 2 and other domain errors yield 1.0.
// Singularity and underflow yield FLT_MIN, while overflow and total loss yield FLT_MAX. The cases
// given a bare type number return 0.
TEST(MathErrorHandler, SubstitutesAsTheTableSays)
{
    struct Case {
        const char* name;
        int type;
        const char* function;
        double arg1;
        double result;
        int handled;
    } cases[] = {
        {"sqrt of a negative", TMathException::Domain, "sqrt", -4, 2, 1},
        {"log10 of a negative", TMathException::Domain, "log10", -100, 2, 1},
        {"domain error elsewhere", TMathException::Domain, "acos", 3, 1.0, 1},
        {"singularity", TMathException::Singularity, "log", 0, FLT_MIN, 1},
        {"underflow", TMathException::Underflow, "exp", -1000, FLT_MIN, 1},
        {"overflow", TMathException::Overflow, "exp", 1000, FLT_MAX, 1},
        {"total loss of precision", TMathException::TotalLoss, "sin", 1e300, FLT_MAX, 1},
        {"partial loss is left alone", 6, "sin", 1e20, 42, 0},
        {"type 0 is left alone", 0, "sqrt", -4, 42, 0},
    };
    for (const Case& c : cases) {
        TMathException e;
        e.Type = c.type;
        e.Name = c.function;
        e.Arg1 = c.arg1;
        // The result is set to 42 first, so a 42 that is still there after the call shows that the
        // handler did not touch it.
        e.RetVal = 42;
        EXPECT_EQ(MathErrorHandler(&e), c.handled) << c.name;
        EXPECT_DOUBLE_EQ(e.RetVal, c.result) << c.name;
    }
    // FLT_MIN is the smallest normalised float, 2 to the power of -126, so the underflow
    // substitute is that value and not zero.
    EXPECT_EQ(FLT_MIN, std::ldexp(1.0f, -126));
    // A null exception pointer is not handled and gives 0.
    EXPECT_EQ(MathErrorHandler(nullptr), 0);
}

// FindProgramFile matches each part of the relative name without regard to case and returns the
// absolute name with the case found on disk. It returns an empty string for a folder, for any way
// through "..", and for an absolute name that does not exist below the folder.
TEST(ProgramFiles, AreFoundWithoutRegardToCaseAndNeverOutsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Editors")));
    // Opening a file for writing creates it empty, which is all the lookup needs.
    for (const char* name : {"Editors/KVUndoDB.so", "kvfactry.so"}) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The "sub" folder exists, so "sub/../kvfactry.so" would lead to a real file if ".." were
    // followed; the expected empty result shows that it is not followed.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    struct Case {
        const char* name;
        const char* relative;
        const char* found;  // relative to the folder, "" for none
    } cases[] = {
        {"exact", "Editors/KVUndoDB.so", "Editors/KVUndoDB.so"},
        {"other case", "EDITORS/kvundodb.SO", "Editors/KVUndoDB.so"},
        {"file in other case", "KVFactry.so", "kvfactry.so"},
        {"missing", "KVCmpEng.so", ""},
        {"a folder is no file", "Editors", ""},
        {"no way up", "sub/../kvfactry.so", ""},
        {"no way out", "../kvfactry.so", ""},
        {"an absolute name is read below the folder", "/etc/passwd", ""},
    };
    for (const Case& c : cases) {
        // The expected name is built with the on-disk case, so a lookup in another case must
        // return that spelling and not the one it was asked for.
        const QString expected =
            *c.found ? QDir(dir.path()).filePath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(TModuleLoader::FindProgramFile(dir.path(), QString::fromLatin1(c.relative)), expected) << c.name;
    }
}
