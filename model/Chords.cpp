/*
 * Stores the chord set as an XML element and rebuilds it, one child per chord; times that repeat
 * collapse into one entry on reading.
 */
#include "model/Chords.h"

void TChords::WriteXML(TiXmlElement* element) const
{
    element->SetValue("Chords");
    element->SetAttribute("Version", 1);
    for (const TChord& chord : *this)
        AddXMLChild(element, "Chord")->SetAttribute("Time", chord.Time);
}

void TChords::ReadXML(const TiXmlElement* parent)
{
    // Clearing comes first, so a missing element leaves no earlier chords.
    clear();
    const TiXmlElement* element = parent ? parent->FirstChildElement("Chords") : nullptr;
    if (!element)
        return;
    int version = 0;
    QueryXMLIntAttribute(element, "Version", version);
    if (version <= 0)
        return;
    for (auto* child = element->FirstChildElement("Chord"); child; child = child->NextSiblingElement("Chord")) {
        int time = 0;
        ReadXMLIntAttribute(child, "Time", time);
        insert(TChord(time));
    }
}
