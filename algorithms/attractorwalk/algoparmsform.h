// The attractor walk's editor form: the attractor forms' shared form with the
// walk's eight channels and without a picture.
#pragma once

#include "kvattractorform.h"

namespace kvattractorwalk {

class TAlgoParms;

class TAlgoParmsForm : public TKVAttractorForm {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* algo, int attractorKind);
};

}  // namespace kvattractorwalk
