// qv5318-ports list: the serial ports, their names and whether this user may open each.
#include "ToolSupport.h"

namespace qv5318_ports {

int List(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("list takes no arguments");
    }
    const std::vector<SerialPort> ports = ListSerialPorts(context.sysRoot, context.devRoot);
    if (ports.empty()) {
        io.out << "No serial ports (ttyS with a UART, ttyUSB, ttyACM) found.\n";
        return kDone;
    }
    for (const SerialPort& port : ports) {
        io.out << port.device << '\n';
        if (!port.byId.empty()) {
            io.out << "  by-id:    " << port.byId << '\n';
        }
        if (port.bus == "usb") {
            std::string usb = "USB " + port.vendorId + ":" + port.productId;
            for (const std::string* text : {&port.manufacturer, &port.product}) {
                if (!text->empty()) {
                    usb += " " + *text;
                }
            }
            if (!port.serial.empty()) {
                usb += ", serial number " + port.serial;
            }
            io.out << "  device:   " << usb << '\n';
        } else if (!port.bus.empty()) {
            io.out << "  device:   UART on " << port.bus << '\n';
        }
        if (port.console) {
            io.out << "  console:  the system console (find asks it only when named)\n";
        }
        io.out << "  may open: "
               << DescribeAccess(CheckAccess(port.device, context.user), context.user) << '\n';
    }
    return kDone;
}

} // namespace qv5318_ports
