// The shell of kvtool's end-to-end fixtures: a work folder of the test's own
// with the tool's private data and runtime folders, and the tool run in it.
#pragma once

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "toolprocess.h"

class KvtoolWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        ASSERT_TRUE(MakeToolFolders(Work.path()));
        Environment = ToolEnvironment(Work.path());
    }
    QString Path(const QString& name) const { return Work.filePath(name); }
    ProcessResult Tool(const QStringList& arguments)
    {
        return RunProcess(KvtoolPath(), arguments, Environment, Work.path());
    }

    QTemporaryDir Work;
    QProcessEnvironment Environment;
};
