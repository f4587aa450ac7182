// The session library's record of a client (the toolkit's end of the session protocol), as far as
// the program reads it: the callbacks that the toolkit registered. The library keeps the record to
// itself; the program reads its start as the library's internal header lays it out, and calls a
// callback of it only where the record agrees with what the library's public functions say of it.
// Included after the toolkit's headers, as the session library's own: the X headers define names
// (Status) that the toolkit's use.
#pragma once

#include <X11/SM/SMlib.h>

// The start of the record (the toolkit reads the flags before it in the same way).
struct TSmcConnectionStart {
    unsigned int SaveYourselfInProgress : 1;
    unsigned int ShutdownInProgress : 1;
    unsigned int Unused1 : 6;
    unsigned int Unused2 : 8;
    IceConn Connection;
    int ProtocolVersion;
    int ProtocolRevision;
    char* Vendor;
    char* Release;
    char* ClientId;
    SmcCallbacks Callbacks;
};

// What the session library says of a client through its public functions; tests give their own.
struct TSessionLibraryView {
    IceConn (*Connection)(SmcConn);
    int (*ProtocolVersion)(SmcConn);
    int (*ProtocolRevision)(SmcConn);
    char* (*ClientId)(SmcConn); // a copy of the client's id, which the caller frees (null when there is none)
};

// The session library's own functions: SmcGetIceConnection, SmcProtocolVersion, SmcProtocolRevision
// and SmcClientID.
TSessionLibraryView SessionLibraryView();

// Calls the client's callback for the manager's word that the session's end was cancelled, with its
// client data, when the record reads as the library's: its connection, protocol version and revision
// and client id are those the library gives, and its callbacks are those of one client (all four set,
// all with the same client data). True when the callback was called; otherwise nothing is called.
bool CallShutdownCancelled(SmcConn client, const TSessionLibraryView& library = SessionLibraryView());
