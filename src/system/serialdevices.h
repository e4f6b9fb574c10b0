#pragma once
// The serial devices a receiver can be plugged in as: USB serial adapters (ttyUSB*), USB
// modem-class devices (ttyACM*) and their stable names under serial/by-id. The built-in ttyS
// ports are left out: the kernel makes them whether or not a port is wired.

#include <QString>
#include <QStringList>

namespace tarvex {

class TSerialDevices {
public:
    // The paths of the devices that exist now under `devFolder`, in name order, with the
    // numbers compared as numbers (ttyUSB2 before ttyUSB10).
    static QStringList List(const QString& devFolder = QStringLiteral("/dev"));
};

} // namespace tarvex
