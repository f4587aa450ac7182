// Reading helpers shared by the note editor's records: optional XML values that are either absent
// (the field keeps its value) or must be numbers, and the whole-record rule.
#pragma once

#include "foundation/Serial.h"

#include <cstdint>

// False when the attribute is absent (the value is unchanged); true with the value when it holds a
// number. An attribute that is present but holds no number throws runtime_error "Missing or
// incorrect data in saved file.".
bool ReadOptionalXMLInt(const TiXmlElement* element, const char* name, int32_t& value);
bool ReadOptionalXMLDouble(const TiXmlElement* element, const char* name, double& value);

// Throws "Missing or incorrect data in saved file." unless low <= value <= high.
void CheckStoredRange(int64_t value, int64_t low, int64_t high);
