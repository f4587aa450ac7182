/*
 * Builds the signature text of handle records, taking a null tag as empty.
 */
#include "model/ObjectRecords.h"

std::string MakePtrSignature(const char* tag)
{
    return std::string("TPtr<") + (tag ? tag : "") + ">";
}
