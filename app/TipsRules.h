// The rules of the tips frame that need no window: which names of the tips bundle are tips, and
// when a resting mouse gets the next tip.
#pragma once

#include <string>
#include <vector>

// Where the data of a folder is in the chosen language: its subfolder of the language's name
// ("Tips/Deutsch") when the program ships one, else the folder itself (the English data).
std::string LanguageFolder(const std::string& folder, const std::string& language);

// A tip is a resource of at least 5 characters whose name ends in "HTML" or "HTM" (case-sensitive).
bool IsTipName(const std::string& name);
// The tips among the names, in their order.
std::vector<std::string> CollectTipNames(const std::vector<std::string>& names);

// The tip timer (one tick every 500 ms). After a tip the countdown runs from 1 to 53 and back to 0;
// at 0 a tip comes on the first tick at which the mouse is where it was at the tick before. A
// resting mouse therefore gets a new tip every 54 ticks (27 seconds).
class TTipsCountdown {
public:
    static constexpr int Ticks = 54;

    explicit TTipsCountdown(int x = 0, int y = 0) : LastX(x), LastY(y) {}

    // One tick with the mouse at (x, y); true when a tip is to be shown now.
    bool Tick(int x, int y);
    // A tip was shown (by the timer or on request).
    void TipShown() { Countdown = 1; }
    int Value() const { return Countdown; }

private:
    int Countdown = 0;
    int LastX, LastY;
};
