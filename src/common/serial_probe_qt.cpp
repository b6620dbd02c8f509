// The system's serial port list. Unlike probing by opening each port, it also
// names ports that another program holds open.
#include "common/serial_probe_qt.h"

#include <QCollator>
#include <QSerialPortInfo>
#include <algorithm>

namespace gatecraft {

std::vector<std::string> QtSerialPortProbe::list_serial_ports() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
    names.removeDuplicates();
    // COM2 before COM10.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    std::vector<std::string> out;
    for (const QString& n : names) out.push_back(n.toStdString());
    return out;
}

}  // namespace gatecraft
