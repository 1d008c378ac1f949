/*
 * Builds the preview card and runs it inside the screen-saver host. The constructor lays out a
 * black picture box with five caption labels. Form_Load then hooks the box's window procedure,
 * sizes the box to the host's client rectangle and re-parents it there. A 400 ms timer unloads the
 * form once the host window is gone or the box has been taken back. Form_Load relies on Main
 * having set PreviewParent and the twip scales first, and Form_Unload restores the hooked
 * procedure.
 */
#include "velmarin/shell/frm_onizleme.h"

#include "velmarin/platform/user32.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/viewer/title.h"

namespace velmarin::shell {

namespace {

// The GDI character-set number for Turkish, given to every card font.
constexpr forms::Integer kTurkishCharset = 162;

forms::Font times(forms::Single size, bool bold = false, bool italic = false) {
    return {.Name = "Times New Roman",
            .Size = size,
            .Bold = bold,
            .Italic = italic,
            .Charset = kTurkishCharset};
}

// Every card line is transparent over the black box and sized automatically to its text.
forms::LabelDesign card_line(const char* text, forms::Single left, forms::Single top,
                             forms::Single width, forms::Single height, forms::OleColor colour,
                             forms::Font font) {
    return {.Caption = text,
            .Left = left,
            .Top = top,
            .Width = width,
            .Height = height,
            .ForeColor = colour,
            .Back = forms::BackStyle::transparent,
            .AutoSize = true,
            .Font = std::move(font)};
}

}  // namespace

FrmÖnizleme::FrmÖnizleme()
    : forms::Form({.Caption = viewer::kTitle,
                   .Border = forms::BorderStyle::none,
                   .Scale = forms::ScaleMode::twips,
                   .ClientWidth = 2370,
                   .ClientHeight = 2265,
                   .BackColor = forms::vbBlack,
                   .HasIcon = true}),
      Timer1(*this, {.Interval = 400, .Enabled = true}),
      Picture1(*this, {.Left = 120,
                       .Top = 0,
                       .Width = 2055,
                       .Height = 1680,
                       .Border = forms::BorderStyle::none,
                       .Scale = forms::ScaleMode::twips,
                       .BackColor = forms::vbBlack}) {
    using forms::vbRed;
    using forms::vbWhite;
    Label1[0] = std::make_unique<forms::Label>(
        Picture1, card_line("Velmarin", 480, 0, 1335, 315, vbWhite, times(14.25f)));
    Label1[1] = std::make_unique<forms::Label>(
        Picture1, card_line("Panorama", 480, 240, 1260, 315, vbWhite, times(14.25f)));
    // This empty label belongs to the form itself, not the picture box, so it never moves into the
    // host.
    Label1[2] = std::make_unique<forms::Label>(
        *this, card_line("", 0, 0, 75, 330, vbWhite, times(14.25f, true, true)));
    Label1[3] = std::make_unique<forms::Label>(
        Picture1, card_line("Ekran Koruyucu", 480, 720, 1305, 225, vbWhite, times(9.75f)));
    Label1[4] = std::make_unique<forms::Label>(
        Picture1, card_line("velmarin.test", 240, 1320, 1635, 330, vbRed, times(14.25f, true)));
    Label1[5] = std::make_unique<forms::Label>(
        Picture1, card_line("( Ver.1.0.0.3 )", 600, 960, 1020, 225, vbWhite, times(9.75f)));
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void FrmÖnizleme::Form_Load() {
    using namespace EkranKoruYordam;
    HWND picture = Picture1.hWnd();
    // The hook is set before re-parenting so that a WM_CLOSE from the host reaches PreviewProc.
    HookPreview(picture);
    GetClientRect(static_cast<HWND>(PreviewParent), &PreviewRect);
    // Host client pixels become twips for Move; with 15 twips a pixel, a 152 x 112 client gives
    // 2280 x 1680.
    const std::int32_t width = (PreviewRect.right - PreviewRect.left) * TwipsX;
    const std::int32_t height = (PreviewRect.bottom - PreviewRect.top) * TwipsY;
    Picture1.Move(0, 0, static_cast<forms::Single>(width), static_cast<forms::Single>(height));
    SetParent(Picture1.hWnd(), static_cast<HWND>(PreviewParent));
    PreviewEmbedded = true;
}

void FrmÖnizleme::Form_Unload(forms::Integer& /*Cancel*/) {
    HWND picture = Picture1.hWnd();
    EkranKoruYordam::UnhookPreview(picture);
}

void FrmÖnizleme::Timer1_Timer() {
    using namespace EkranKoruYordam;
    // PreviewProc clears PreviewEmbedded when the host closes the card, so the next tick unloads
    // even if the host window still exists.
    if (IsWindow(static_cast<HWND>(PreviewParent)) != 0 && PreviewEmbedded) return;
    Unload();
}

}  // namespace velmarin::shell
