/*
 * Tests the headless drivers. One test covers installing and uninstalling through the platform
 * accessors. Others cover the paint driver's ordered call record and its character-based text
 * measuring. The rest cover the dialog driver: scripted answers, refused answers and specs, and
 * closing dialogs while a termination signal waits. Only the first test touches the global
 * drivers; the others build their own driver objects.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <memory>
#include <stdexcept>

#include "velmarin/headless/headless_dialog.h"
#include "velmarin/headless/headless_paint.h"
#include "velmarin/headless/install.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/display_driver.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/gl_driver.h"
#include "velmarin/platform/paint.h"
#include "velmarin/platform/termination.h"

namespace velmarin {
namespace {

using headless::HeadlessDialogDriver;
using headless::HeadlessPaintDriver;
using headless::PaintCall;
using platform::DialogField;
using platform::DialogIcon;
using platform::DialogResult;
using platform::DialogSpec;
using platform::FontSpec;
using platform::Rgb;

// Uninstalls first so the test starts without drivers whatever ran before; each accessor must then
// throw and each has_ query report false.
TEST(InstalledDrivers, AreReachedOnlyOnceInstalled) {
    headless::uninstall_drivers();
    EXPECT_THROW(platform::paint_driver(), RuntimeError);
    EXPECT_THROW(platform::dialog_driver(), RuntimeError);
    EXPECT_THROW(platform::gl_driver(), RuntimeError);
    EXPECT_THROW(platform::display_driver(), RuntimeError);
    EXPECT_FALSE(platform::has_gl_driver());
    EXPECT_FALSE(platform::has_display_driver());

    // The accessors must hand back the very objects install_drivers returned, which is checked by
    // address.
    const headless::Drivers drivers = headless::install_drivers();
    EXPECT_EQ(&platform::display_driver(), &drivers.display);
    EXPECT_EQ(&platform::gl_driver(), &drivers.gl);
    EXPECT_EQ(&platform::paint_driver(), &drivers.paint);
    EXPECT_EQ(&platform::dialog_driver(), &drivers.dialogs);

    // One driver can stand in for another alone.
    auto paint = std::make_unique<HeadlessPaintDriver>();
    // The addresses are taken before the unique_ptrs are moved into the installers.
    auto dialog = std::make_unique<HeadlessDialogDriver>();
    const auto* paint_address = paint.get();
    const auto* dialog_address = dialog.get();
    platform::install_paint_driver(std::move(paint));
    platform::install_dialog_driver(std::move(dialog));
    EXPECT_EQ(&platform::paint_driver(), paint_address);
    EXPECT_EQ(&platform::dialog_driver(), dialog_address);

    // Uninstalling also removes drivers installed one at a time.
    headless::uninstall_drivers();
    EXPECT_THROW(platform::paint_driver(), RuntimeError);
    EXPECT_THROW(platform::gl_driver(), RuntimeError);
}

TEST(HeadlessPaint, RecordsEveryCallInOrder) {
    HeadlessPaintDriver driver;
    const FontSpec font{"Times New Roman", 14.25, true, false, 162};
    driver.fill_rect(7, RECT{1, 2, 30, 40}, Rgb{0, 0, 0});
    driver.draw_line(7, POINT{0, 0}, POINT{10, 0}, Rgb{128, 128, 128});
    // Two rows of two pixels, each row padded to eight bytes.
    const std::uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    // Window 9, x -3, y 5, two pixels by two rows, stride 8: the record shows right = -3 + 2 = -1
    // and bottom = 5 + 2 = 7. It keeps only six bytes per row, dropping the 0xEE padding, which
    // gives twelve bytes.
    driver.put_image(9, -3, 5, 2, 2, rows, 8);
    // The UTF-8 text and the font's name, charset and bold flag are recorded as given.
    driver.draw_text(9, 4, 6, "F10 Çıkış", font, Rgb{255, 0, 0});
    driver.flush();

    const auto& calls = driver.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, PaintCall::Kind::fill_rect);
    EXPECT_EQ(calls[0].window, 7u);
    EXPECT_EQ(calls[0].rect.left, 1);
    EXPECT_EQ(calls[0].rect.bottom, 40);

    EXPECT_EQ(calls[1].kind, PaintCall::Kind::draw_line);
    EXPECT_EQ(calls[1].to.x, 10);
    EXPECT_EQ(calls[1].colour, (Rgb{128, 128, 128}));

    EXPECT_EQ(calls[2].kind, PaintCall::Kind::put_image);
    EXPECT_EQ(calls[2].window, 9u);
    EXPECT_EQ(calls[2].rect.left, -3);
    EXPECT_EQ(calls[2].rect.right, -1);
    EXPECT_EQ(calls[2].rect.bottom, 7);
    EXPECT_EQ(calls[2].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    EXPECT_EQ(calls[3].kind, PaintCall::Kind::draw_text);
    EXPECT_EQ(calls[3].text, "F10 Çıkış");
    EXPECT_EQ(calls[3].from.x, 4);
    EXPECT_EQ(calls[3].from.y, 6);
    EXPECT_EQ(calls[3].font.name, "Times New Roman");
    EXPECT_EQ(calls[3].font.charset, 162);
    EXPECT_TRUE(calls[3].font.bold);

    EXPECT_EQ(calls[4].kind, PaintCall::Kind::flush);

    // clear empties the record, so a test can check only the calls made after it.
    driver.clear();
    EXPECT_TRUE(driver.calls().empty());
}

TEST(HeadlessPaint, RejectsRowsShorterThanTheWidth) {
    HeadlessPaintDriver driver;
    const std::uint8_t row[6] = {};
    // Two pixels at three bytes each need six bytes per row, so a stride of 5 is refused; a null
    // row pointer is refused even with a stride of 6.
    EXPECT_THROW(driver.put_image(1, 0, 0, 2, 1, row, 5), std::invalid_argument);
    EXPECT_THROW(driver.put_image(1, 0, 0, 2, 1, nullptr, 6), std::invalid_argument);
}

TEST(HeadlessPaint, MeasuresByCharactersNotBytes) {
    struct Case {
        const char* text;
        double size;
        int width;
        int height;
    };
    // At 8.25 the widths are 21 for three characters and 35 for five, and 0 for empty text whose
    // height is still 13. At 16.5 both width and height double.
    const Case cases[] = {
        {"", 8.25, 0, 13},       {"abc", 8.25, 21, 13},
        {"Çıkış", 8.25, 35, 13},  // five characters in nine bytes
        {"Çıkış", 16.5, 70, 26}, {"( Ver.1.0.0.3 )", 9.75, 124, 16},
    };
    HeadlessPaintDriver driver;
    for (const auto& c : cases) {
        const auto extent = driver.measure_text(c.text, FontSpec{"Times New Roman", c.size});
        EXPECT_EQ(extent.width, c.width) << c.text << " at " << c.size;
        EXPECT_EQ(extent.height, c.height) << c.text << " at " << c.size;
    }
}

// Two masked fields and two buttons: a valid answer has button 0 or 1 and exactly two values.
DialogSpec password_dialog() {
    DialogSpec spec;
    spec.owner = 42;
    spec.title = "Parola";
    spec.fields = {DialogField{"Eski", true}, DialogField{"Yeni", true}};
    spec.buttons = {"Tamam", "İptal"};
    return spec;
}

// Answers are taken in push order. Once the script is empty, the message box with no fields gets
// button 0 and no values, and the two-field dialog gets button 0 and one empty string per field.
TEST(HeadlessDialog, AnswersFromTheScriptThenWithTheFirstButton) {
    HeadlessDialogDriver driver;
    driver.push_answer(DialogResult{1, {"a", "b"}});
    driver.push_answer(DialogResult{0, {"eski", "yeni"}});

    const DialogResult first = driver.run_modal(password_dialog());
    const DialogResult second = driver.run_modal(password_dialog());
    DialogSpec box;
    box.title = "Fatal Error In Ondravik";
    box.text = "Fatal Error: Could not retrieve pixel format!";
    box.icon = DialogIcon::critical;
    box.buttons = {"OK"};
    const DialogResult third = driver.run_modal(box);
    const DialogResult fourth = driver.run_modal(password_dialog());

    EXPECT_EQ(first.button, 1);
    EXPECT_EQ(second.button, 0);
    EXPECT_EQ(second.values, (std::vector<std::string>{"eski", "yeni"}));
    EXPECT_EQ(third.button, 0);
    EXPECT_TRUE(third.values.empty());
    EXPECT_EQ(fourth.button, 0);
    EXPECT_EQ(fourth.values, (std::vector<std::string>{"", ""}));

    // shown lists every spec that was run, including the ones answered by default.
    ASSERT_EQ(driver.shown().size(), 4u);
    EXPECT_EQ(driver.shown()[0].owner, 42u);
    EXPECT_EQ(driver.shown()[2].title, "Fatal Error In Ondravik");
    EXPECT_EQ(driver.shown()[2].icon, DialogIcon::critical);
    EXPECT_TRUE(driver.shown()[3].fields[1].masked);
    EXPECT_EQ(driver.pending_answers(), 0u);
}

TEST(HeadlessDialog, RefusesWhatCannotBeAnswered) {
    struct Case {
        const char* name;
        DialogResult answer;
    };
    const Case cases[] = {
        {"button past the last", DialogResult{2, {"", ""}}},
        {"negative button", DialogResult{-1, {"", ""}}},
        {"a value missing", DialogResult{0, {""}}},
    };
    // A fresh driver per case, so a refused answer cannot carry over to the next case.
    for (const auto& c : cases) {
        HeadlessDialogDriver driver;
        driver.push_answer(c.answer);
        EXPECT_THROW(driver.run_modal(password_dialog()), std::invalid_argument) << c.name;
    }
    HeadlessDialogDriver driver;
    DialogSpec no_buttons = password_dialog();
    no_buttons.buttons.clear();
    // A spec without buttons is refused even with an empty script, and this driver's shown list
    // stays empty after the refusal.
    EXPECT_THROW(driver.run_modal(no_buttons), std::invalid_argument);
    EXPECT_TRUE(driver.shown().empty());
}

// While a termination signal waits to be taken, every dialog is closed as a
// close would close it, the script kept, and the request left for the loop.
// One signal per test program: the handler is spent by it.
TEST(HeadlessDialog, ClosesEveryDialogWhileATerminationSignalWaits) {
    // Resets SIGTERM to the default so catch_termination_signals starts from a known state.
    std::signal(SIGTERM, SIG_DFL);
    platform::catch_termination_signals();
    // A second run in this program (--gtest_repeat) finds the handler spent:
    // a failure then, rather than a raise that ends the test program.
    struct sigaction now {};
    // A null new action only reads the current handler and leaves it unchanged.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    ASSERT_NE(now.sa_handler, SIG_DFL) << "the handler is spent: one signal per test program";
    HeadlessDialogDriver driver;
    driver.push_answer(DialogResult{0, {"eski", "yeni"}});
    // raise runs the handler before returning, so the request is already waiting when run_modal is
    // called.
    std::raise(SIGTERM);

    const DialogResult closed = driver.run_modal(password_dialog());
    // The dialog is closed with button 1 and empty values instead of the scripted answer, which
    // stays pending.
    EXPECT_EQ(closed.button, 1);
    EXPECT_EQ(closed.values, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(driver.shown().size(), 1u);
    EXPECT_EQ(driver.pending_answers(), 1u);
    // Taking the request ends the closing: the next dialog is answered from the script again.
    EXPECT_TRUE(platform::take_termination_request());

    EXPECT_EQ(driver.run_modal(password_dialog()).button, 0) << "the script again";
}

}  // namespace
}  // namespace velmarin
