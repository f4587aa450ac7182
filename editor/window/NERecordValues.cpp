/*
 * Helpers for reading stored records: optional XML attributes, which leave the caller's value
 * alone when absent, and an inclusive range check that throws.
 */
#include "editor/window/NERecordValues.h"

bool ReadOptionalXMLInt(const TiXmlElement* element, const char* name, int32_t& value)
{
    if (!element || !element->Attribute(name))
        return false;
    // Parsed into a local, so value changes only after a completed read.
    int parsed = 0;
    ReadXMLIntAttribute(element, name, parsed);
    value = parsed;
    return true;
}

bool ReadOptionalXMLDouble(const TiXmlElement* element, const char* name, double& value)
{
    if (!element || !element->Attribute(name))
        return false;
    ReadXMLDoubleAttribute(element, name, value);
    return true;
}

void CheckStoredRange(int64_t value, int64_t low, int64_t high)
{
    if (value < low || value > high)
        ThrowIncorrectData();
}
