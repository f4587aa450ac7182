// Pictures of every settings dialog for a person to look at: set ZARN_SHOTS to a folder and run
// the test program; without it the test is skipped.
#include "settings/ui/DrumDetectionForm.h"
#include "settings/ui/EquaForm.h"
#include "settings/ui/EuclidSettingsForm.h"
#include "settings/ui/Options.h"
#include "settings/ui/Settings.h"

#include <QTabWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Showing the widget first gives it a layout to draw, and hiding it afterwards lets the same
// dialog be shot again on another page. The folder is read from ZARN_SHOTS a second time here, so
// a caller must have checked that it is set, as SettingsDialogs does.
void Shoot(QWidget& widget, const char* name)
{
    widget.show();
    widget.grab().save(QString::fromLocal8Bit(std::getenv("ZARN_SHOTS")) + "/" + name + ".png");
    widget.hide();
}

TEST(Screenshots, SettingsDialogs)
{
    if (!std::getenv("ZARN_SHOTS"))
        GTEST_SKIP() << "ZARN_SHOTS not set";
    TEuclidSettingsForm euclid;
    euclid.DataToControls();
    Shoot(euclid, "euclid");
    TDrumDetectionForm drums;
    Shoot(drums, "drums");
    halgdat settings;
    TEqualizerPlugin plugin;
    // The plugin works on the local settings rather than the program's, so the coefficients
    // changed below stay inside this test.
    plugin.Attach(&settings, nullptr);
    TEquaForm equalizer(plugin);
    // Bands 30 to 49 become a ramp of 0, 50, 100 and so on up to 950. The form is refreshed only
    // once the whole ramp is in the editor.
    for (int band = 30; band < 50; ++band)
        equalizer.Editor().SetCoefficient(band, (band - 30) * 50);
    equalizer.RefreshFromSettings();
    Shoot(equalizer, "equalizer-pitch");
    equalizer.PageControl1->setCurrentIndex(1);
    Shoot(equalizer, "equalizer-mask");
    TSettings recognition;
    const char* pages[] = {"settings-wave", "settings-notes", "settings-tuning", "settings-midi"};
    for (int page = 0; page < 4; ++page) {
        recognition.TabSettings->setCurrentIndex(page);
        Shoot(recognition, pages[page]);
    }
    TOptions options;
    const char* optionPages[] = {"options-general", "options-processing", "options-devices", "options-misc"};
    for (int page = 0; page < 4; ++page) {
        options.TabSettings->setCurrentIndex(page);
        Shoot(options, optionPages[page]);
    }
}

} // namespace
