// The pattern repository window: an algorithm's pattern data kept by name
// in the algorithm database, the preset window's design.
#pragma once

#include "adopresets.h"

class TADOForm : public TADOPresetForm {
public:
    explicit TADOForm(QWidget* owner);
};
