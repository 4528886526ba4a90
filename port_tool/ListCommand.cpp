// qv5318-ports list: the serial ports, their names and whether this user may open each.
#include "DetailText.h"
#include "ToolSupport.h"

namespace qv5318_ports {

int List(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("list takes no arguments");
    }
    const std::vector<SerialPort> ports =
        ListSerialPorts(context.sysRoot, context.devRoot, context.consolesFile);
    if (ports.empty()) {
        io.out << "No serial ports (ttyS with a UART, ttyUSB, ttyACM) found.\n";
        return kDone;
    }
    // Every text here comes from sysfs, and a USB device names itself: all of it is escaped.
    using qv5318::Printable;
    for (const SerialPort& port : ports) {
        io.out << WholePath(port.device) << '\n';
        if (!port.byId.empty()) {
            io.out << "  by-id:    " << WholePath(port.byId) << '\n';
        }
        if (port.bus == "usb") {
            std::string usb =
                "USB " + Printable(port.vendorId, 8) + ":" + Printable(port.productId, 8);
            for (const std::string* text : {&port.manufacturer, &port.product}) {
                if (!text->empty()) {
                    usb += " " + Printable(*text, 64);
                }
            }
            if (!port.serial.empty()) {
                usb += ", serial number " + Printable(port.serial, 64);
            }
            io.out << "  device:   " << usb << '\n';
        } else if (!port.bus.empty()) {
            io.out << "  device:   UART on " << Printable(port.bus, 32) << '\n';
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
