// The preview form: never shown; its picture box, the title card, is
// re-parented into the host's preview window, and its timer watches the host.
// FrmÖnizleme is Turkish for "preview form" (Önizleme: preview).
#pragma once

#include <array>
#include <memory>

#include "velmarin/forms/forms.h"

namespace velmarin::shell {

class FrmÖnizleme : public forms::Form {
  public:
    FrmÖnizleme();

    forms::Timer Timer1;
    forms::PictureBox Picture1;
    std::array<std::unique_ptr<forms::Label>, 6> Label1;

  protected:
    void Form_Load() override;
    void Form_Unload(forms::Integer& Cancel) override;

  private:
    void Timer1_Timer();
};

}  // namespace velmarin::shell
