/*
 * Builds the information window: a fixed, centred, white window measured in twips whose single
 * picture box fills the client area and shows the key legend decoded from its embedded JPEG.
 */
#include "velmarin/shell/frm_ayarlar.h"

#include <memory>

#include "velmarin/resources/resources.h"
#include "velmarin/viewer/title.h"

namespace velmarin::shell {

// The legend is decoded once, when the window is constructed, and held through a shared pointer to
// a const picture.
FrmAyarlar::FrmAyarlar()
    : forms::Form({.Caption = viewer::kTitle,
                   .Border = forms::BorderStyle::fixed_single,
                   .State = forms::WindowState::normal,
                   .Scale = forms::ScaleMode::twips,
                   .ClientWidth = 9750,
                   .ClientHeight = 3615,
                   .BackColor = forms::vbWhite,
                   .StartUp = forms::StartUpPosition::center_screen,
                   .HasIcon = true}),
      Picture1(*this, {.Left = 0,
                       .Top = 0,
                       .Width = 9735,
                       .Height = 3615,
                       .Picture = std::make_shared<const platform::Picture>(
                           platform::Picture::from_embedded_jpeg(resources::yardim()))}) {}

}  // namespace velmarin::shell
