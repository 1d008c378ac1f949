// The information window: the key legend in a small fixed window.
// FrmAyarlar is Turkish for "settings form" (Ayarlar: settings).
#pragma once

#include "velmarin/forms/forms.h"

namespace velmarin::shell {

class FrmAyarlar : public forms::Form {
  public:
    FrmAyarlar();

    forms::PictureBox Picture1;
};

}  // namespace velmarin::shell
