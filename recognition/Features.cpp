#include "recognition/Features.h"

#include "foundation/Msgs.h"
#include "foundation/Serial.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <tinyxml.h>

namespace {

[[noreturn]] void ThrowIncorrectData()
{
    throw std::runtime_error(TranslateText("Missing or incorrect data in saved file.", 10722));
}

// A key from a file: read as a number, truncated and taken modulo 12. Values that do not give a pitch
// class (negative, or too large for an integer) are refused instead of being used as an index later.
int ReadKey(const TiXmlElement* element)
{
    double value = 0;
    ReadXMLDoubleAttribute(element, "Key", value);
    if (!std::isfinite(value) || value <= -2147483648.0 || value >= 2147483648.0)
        ThrowIncorrectData();
    const int key = int(std::trunc(value)) % 12;
    if (key < 0)
        ThrowIncorrectData();
    return key;
}

// A detected detune is within -50..50 cents; a distance is never negative. Anything else is refused
// before the window turns it into a whole number of cents or a bar width.
void CheckRange(double value, double low, double high)
{
    if (!(value >= low && value <= high))
        ThrowIncorrectData();
}

} // namespace

TTuningInfo::TTuningInfo() : Comment(TranslateText("Not determined", 10207)) {}

void TFeatures::WriteXML(TiXmlElement* element) const
{
    element->SetValue("TFeatures");

    TiXmlElement tuning("TuningInfo");
    switch (Tuning.State) {
    case TTuningInfo::Detected:
        tuning.SetAttribute("State", "Detected");
        SetXMLDoubleAttribute(&tuning, "Detune", Tuning.Detune);
        SetXMLDoubleAttribute(&tuning, "Quality", Tuning.Quality);
        tuning.SetAttribute("Comment", Tuning.Comment);
        break;
    case TTuningInfo::Failed:
        tuning.SetAttribute("State", "Failed");
        break;
    default:
        tuning.SetAttribute("State", "Unknown");
        break;
    }
    element->InsertEndChild(tuning);

    for (const auto& [distance, tonality] : Tonalities) {
        TiXmlElement child("Tonality");
        SetXMLDoubleAttribute(&child, "Map", distance);
        child.SetAttribute("Key", std::to_string(tonality.Key));
        child.SetAttribute("Major", tonality.Major ? "1" : "0");
        element->InsertEndChild(child);
    }

    TiXmlElement onsets("OnsetList");
    element->InsertEndChild(onsets);
}

void TFeatures::ReadXML(const TiXmlElement* element)
{
    const TiXmlElement* tuning = element->FirstChildElement("TuningInfo");
    const char* state = tuning ? tuning->Attribute("State") : nullptr;
    if (state && std::string(state) == "Detected") {
        Tuning.State = TTuningInfo::Detected;
        double detune = 0;
        ReadXMLDoubleAttribute(tuning, "Detune", detune);
        CheckRange(detune, -50, 50);
        Tuning.Detune = detune;
        ReadXMLDoubleAttribute(tuning, "Quality", Tuning.Quality);
        if (const char* comment = tuning->Attribute("Comment"))
            Tuning.Comment = comment;
    } else if (state && std::string(state) == "Failed") {
        Tuning.State = TTuningInfo::Failed;
    } else {
        Tuning.State = TTuningInfo::Unknown;
    }

    Tonalities.clear();
    for (const TiXmlElement* child = element->FirstChildElement("Tonality"); child;
         child = child->NextSiblingElement("Tonality")) {
        double distance = 0;
        ReadXMLDoubleAttribute(child, "Map", distance);
        CheckRange(distance, 0, std::numeric_limits<double>::max());
        TTonality tonality;
        tonality.Key = ReadKey(child);
        const char* major = child->Attribute("Major");
        tonality.Major = !major || std::string(major) == "1";
        Tonalities.emplace(distance, tonality);
    }
}

TPtr<TFeatures> MakeFeatures()
{
    return TPtr<TFeatures>::New();
}
