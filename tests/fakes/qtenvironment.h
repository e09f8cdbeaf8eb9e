// One widget application for a whole test program (dialogs, views and forms
// need one), made before the first test and deleted after the last, before
// the program's own statics, which some database drivers still use.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QStandardPaths>

class QtEnvironment : public ::testing::Environment {
public:
    // testPaths keeps settings and data out of the user's real folders; the
    // program's name keeps them apart from other test programs running at
    // the same time.
    explicit QtEnvironment(const char* programName, bool testPaths = false)
        : Name(programName), TestPaths(testPaths)
    {
    }

    void SetUp() override
    {
        if (TestPaths)
            QStandardPaths::setTestModeEnabled(true);
        Argv[0] = Name.data();
        App = new QApplication(Argc, Argv);
    }
    void TearDown() override
    {
        delete App;
        App = nullptr;
    }

private:
    QByteArray Name;
    bool TestPaths;
    // QApplication keeps the arguments for its whole life.
    int Argc = 1;
    char* Argv[2] = {nullptr, nullptr};
    QApplication* App = nullptr;
};
