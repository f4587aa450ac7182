// The equalizer: the plug-in that owns the program's equalizer window, its state (on top) and the
// editing rules of the window's working copy of the equalizer block, kept here without widgets so
// that tests reach them: listeners told of every changed band, the set-value rules, the scale table,
// the drag fill of the curve and the mask, and the piano keyboard's hit test.
//
// Everything runs on the interface thread; listeners are called synchronously, in registration
// order, before the changing call returns.
#pragma once

#include "foundation/AlgData.h"
#include "foundation/Plugins.h"

#include <vector>

class TEqualizerListener {
public:
    virtual ~TEqualizerListener() = default;
    // band 0..83, weighted gain 0..1000
    virtual void OnGainChanged(int band, int gain) = 0;
};

// The plug-in's state: whether the window stays on top. Record: "TEqualizerState", version 0, one byte.
class TEqualizerState : public TSerial {
public:
    bool OnTop = true;
    void ReadBinary(TBaseStream& stream) override;
    void WriteBinary(TBaseStream& stream) const override;
};

// ---- pure rules ------------------------------------------------------------------------------

// The tonic of the major key the mask is laid out in: the tonality for major, else the relative major.
int MaskOffset(int tonality, bool major);
int MaskOffset(const halgdat::TEqualizerSettings& eq);
// mask[(band - offset + 12) mod 12] * coefficient[band] / 1000.
int WeightedGain(const halgdat::TEqualizerSettings& eq, int band);

constexpr int ScaleCount = 5; // Chromatic, Natural Major, Natural Minor, Harmonic Minor, Melodic Minor
extern const int ScaleMasks[ScaleCount][12];

// One column and its value, as a drag step sets them.
struct TColumnValue {
    int Column;
    int Value;
    bool operator==(const TColumnValue&) const = default;
};

// One step of drawing on an area of `columns` columns (84 curve, 12 mask) shown `width` x `height`
// pixels. `fast` is true when at most two timer ticks passed since the last step. Returns the
// columns to set, ascending; lastX and lastY become the clamped position.
std::vector<TColumnValue> DragStep(int& lastX, int& lastY, int x, int y, int width, int height, int columns, bool fast);

// The band under a point of the piano picture (seven octaves from C), or -1.
int NoteAtPianoPoint(int x, int y, int width, int height);
// Top-left corner of the band marker on the piano picture.
void PianoMarkerPosition(int band, int width, int height, int& left, int& top);
// 440 * 2^((band - 45) / 12), rounded to 0.01 Hz.
double BandFrequency(int band);

// ---- the working copy and its listeners ------------------------------------------------------

class TEqualizerEditor {
public:
    TEqualizerEditor();

    halgdat::TEqualizerSettings Work;   // what every control edits and presets save and load
    halgdat::TEqualizerSettings Backup; // taken when the window is shown, for Cancel

    void AddListener(TEqualizerListener* listener);    // no duplicates
    void RemoveListener(TEqualizerListener* listener); // nothing when absent
    int GetListenerCount() const { return static_cast<int>(Listeners.size()); }

    int GetMaskOffset() const { return MaskOffset(Work); }
    int GetWeightedGain(int band) const { return WeightedGain(Work, band); }

    // Clamp to 0..1000; an equal value does nothing (false); otherwise store and tell the listeners
    // (the band, or the seven bands of the degree's pitch class, ascending).
    bool SetCoefficient(int band, int value);
    bool SetMaskValue(int degree, int value);
    // 1000 becomes 0, anything else 1000.
    void ToggleCoefficient(int band);
    // The bands of a mask degree: (degree + offset) mod 12, then every twelfth band below 84.
    std::vector<int> DegreeBands(int degree) const;

    // Every band to the listeners, 0..83.
    void BroadcastAll();
    void SetAllCoefficients(int value);
    // Sets the mask of the scale (no mode change, no broadcast beyond the changed degrees).
    void ApplyScaleMask(int scale);
    // Key items from the controls (values outside their ranges are refused by the items).
    void SetKey(int tonality, bool major, bool useRecognizedKey);
    void SetDefaults();
    void TakeBackup() { Backup = Work; }
    void RestoreBackup() { Work = Backup; }

private:
    void Tell(int band);
    std::vector<TEqualizerListener*> Listeners;
};

// ---- the plug-in -----------------------------------------------------------------------------

class TEqualizerPicture; // the main window's small picture (settings/ui)

// What the plug-in needs of the equalizer window (settings/ui/EquaForm.h).
class TEqualizerView {
public:
    virtual ~TEqualizerView() = default;
    virtual void RefreshFromSettings() = 0;
    virtual void SetOnTop(bool onTop) = 0;
    virtual bool IsOnTop() const = 0;
    virtual void ShowView(bool modal) = 0;
    virtual void HideView() = 0;
    virtual void SetSmallPicture(TEqualizerPicture* picture) = 0;
};

class TEqualizerIface : public TGenPlugin<TEqualizerState> {
public:
    using TGenPlugin<TEqualizerState>::TGenPlugin;
    virtual void Attach(halgdat* settings, TEqualizerPicture* picture) = 0;
    virtual void Show(bool modal) = 0;
    virtual void Hide() = 0;
    virtual void AddListener(TEqualizerListener* listener) = 0;
    virtual void RemoveListener(TEqualizerListener* listener) = 0;
};

class TEqualizerPlugin : public TEqualizerIface {
public:
    TEqualizerPlugin() : TEqualizerIface("Equalizer") {}

    // The window's copy := the attached settings' block; the window refreshes; on top applied.
    void StateToDialog() override;
    // The attached settings' block := the window's copy; on top from the window.
    void DialogToState() override;
    TEqualizerState& GetEqualizerState() { return FState; }

    void Attach(halgdat* settings, TEqualizerPicture* picture) override;
    void Show(bool modal) override;
    void Hide() override;
    void AddListener(TEqualizerListener* listener) override { Editor.AddListener(listener); }
    void RemoveListener(TEqualizerListener* listener) override { Editor.RemoveListener(listener); }

    // The window binds itself here when it is made (and unbinds with null).
    void SetView(TEqualizerView* view) { View = view; }
    TEqualizerView* GetView() const { return View; }
    halgdat* GetSettings() const { return Settings; }
    TEqualizerEditor& GetEditor() { return Editor; }

private:
    TEqualizerEditor Editor;
    halgdat* Settings = nullptr;
    TEqualizerView* View = nullptr;
};

// The one instance of the program.
TEqualizerPlugin& GetEqualizerPlugin();
// The accessor to hand to SetBuiltInPlugins.
TPluginEntry EqualizerPluginEntry();
