// The information window: the key legend in a small fixed window.
#pragma once

#include "velmarin/forms/forms.h"

namespace velmarin::shell {

class FrmAyarlar : public forms::Form {
  public:
    FrmAyarlar();

    forms::PictureBox Picture1;
};

}  // namespace velmarin::shell
