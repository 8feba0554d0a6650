// The German descriptions of the C library's error numbers, the same on every platform.
#include "platform/sysio.h"

#include <cerrno>
#include <cstring>

namespace corvana::platform {

// Returns a fixed German text for the listed error numbers and nullptr for any other; EACCES and
// EPERM share one text, ENODEV and ENXIO another, and ENOTTY is worded for a serial port, the case
// this tool meets.
const char* knownErrorText(int err) {
    switch (err) {
    case ECONNREFUSED:
        return "Verbindung abgelehnt.";
    case ETIMEDOUT:
        return "Zeitüberschreitung bei der Verbindung.";
    case ECONNRESET:
        return "Die Verbindung wurde vom Kommunikationspartner zurückgesetzt.";
    case EHOSTUNREACH:
        return "Keine Route zum Host.";
    case ENETUNREACH:
        return "Das Netzwerk ist nicht erreichbar.";
    case EADDRINUSE:
        return "Die Adresse wird bereits verwendet.";
    case EADDRNOTAVAIL:
        return "Die angeforderte Adresse ist nicht verfügbar.";
    case EPIPE:
        return "Die Verbindung wurde unterbrochen.";
    case ENOENT:
        return "Das System kann die angegebene Datei nicht finden.";
    case EACCES:
    case EPERM:
        return "Zugriff verweigert.";
    case EBUSY:
        return "Das Gerät ist belegt.";
    case EIO:
        return "E/A-Fehler.";
    case ENODEV:
    case ENXIO:
        return "Das Gerät ist nicht vorhanden.";
    case EAGAIN:
        return "Die Ressource ist vorübergehend nicht verfügbar.";
    case ENOTTY:
        return "Das Gerät ist keine serielle Schnittstelle.";
    case EINVAL:
        return "Ungültiger Parameter.";
    case EBADF:
        return "Das Handle ist ungültig.";
    // nullptr tells errorText to fall back to the C library's own text.
    default:
        return nullptr;
    }
}

// Prefers the fixed text; otherwise "Systemfehler: " followed by strerror's text, so an unlisted
// number still gets a message, though that part is not translated here.
std::string errorText(int err) {
    const char* known = knownErrorText(err);
    return known ? known : std::string("Systemfehler: ") + std::strerror(err);
}

} // namespace corvana::platform
