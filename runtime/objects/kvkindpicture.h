// The picture of a kind (its "IMAGE0" resource), decoded once per process
// and shared by every object of the kind: QImage is implicitly shared, so
// constructing an object decodes nothing and copies no pixels. A project of
// thousands of objects would otherwise decode the same PNG thousands of times.
#pragma once

#include <QImage>
#include <QString>

#include "kvexport.h"

KV_API QImage kvKindPicture(const QString& resource);
