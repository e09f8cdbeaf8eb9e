// The error of the project, MIDI and Csound filers: a file that cannot be
// read, is damaged, or cannot be written. The factory shows one fixed text
// for it; what() says what went wrong, for logs and the command-line tool.
#pragma once

#include <QString>
#include <stdexcept>

#include "kvexport.h"

class KV_API EFilerError : public std::runtime_error {
public:
    explicit EFilerError(const QString& what) : std::runtime_error(what.toStdString()) {}
};
