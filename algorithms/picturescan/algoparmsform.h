// The picture scan's editor form: the attractor forms' shared form with the
// picture on its "Image" page, "&Load Image", and, for the free-form
// attractor, an orbit drawn with the mouse on the display.
#pragma once

#include "kvattractorform.h"

namespace kvpicturescan {

class TAlgoParms;

class TAlgoParmsForm : public TKVAttractorForm {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* algo, int attractorKind);

    QAction* LoadImageItem() const { return LoadImage; }

    // "&Load Image": the picture dialog, then the chosen file as the picture.
    void LoadImageFromDialog();

protected:
    void AddOrbitPoint(float x, float y) override;

private:
    TAlgoParms* Parms;
    QWidget* Image;
    QAction* LoadImage;
};

}  // namespace kvpicturescan
