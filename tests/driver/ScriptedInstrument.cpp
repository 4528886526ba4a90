#include "ScriptedInstrument.h"

#include <algorithm>
#include <utility>

namespace driver_test {

std::unique_ptr<ScriptedTransport>
ScriptedInstrument::Connect(std::shared_ptr<ScriptedPeer>& peer) {
    peer = std::make_shared<ScriptedPeer>();
    peer->respond = [this](const std::string& line) -> std::string {
        if (silent) {
            return "";
        }
        std::string reply;
        bool answered = false;
        std::size_t start = 0;
        if (line.find("SYST:ERR?") == std::string::npos) {
            for (const auto& [key, error] : errors) {
                if (line.find(key) != std::string::npos) {
                    queue.push_back(error);
                    eventStatus |= 32;
                }
            }
        }
        while (start <= line.size()) {
            const std::size_t end = std::min(line.find(';', start), line.size());
            std::string command = line.substr(start, end - start);
            start = end + 1;
            if (command.starts_with(':')) {
                command.erase(0, 1);
            }
            std::string field;
            const std::string header = command.substr(0, command.find_first_of(" ?"));
            if (counts.contains(header)) {
                if (command == header + "?") {
                    field = counts[header];
                } else if (command.size() > header.size() + 1) {
                    counts[header] = command.substr(header.size() + 1);
                    continue;
                }
            }
            if (!field.empty()) {
            } else if (command == kUnknownCommand) {
                queue.push_back("-113,\"Undefined header\"");
                eventStatus |= 32;
                continue;
            } else if (command == "*IDN?") {
                field = identity;
            } else if (command == "*OPC?") {
                field = resetReply;
            } else if (command == "FETC?") {
                if (omitReadings) {
                    continue;
                }
                field = readings;
                if (!readingCopies.empty()) {
                    field = readingCopies.front();
                    readingCopies.pop_front();
                }
            } else if (command == "*ESE?") {
                field = eventEnable;
            } else if (command.rfind("*ESE ", 0) == 0) {
                eventEnable = command.substr(5);
                continue;
            } else if (command == "*ESR?") {
                field = std::to_string(std::exchange(eventStatus, 0));
                for (const auto& [key, status] : statusFields) {
                    if (line.find(key) != std::string::npos) {
                        field = status;
                    }
                }
            } else if (command == "SYST:ERR?") {
                field = queue.empty() ? "0,\"No error\"" : queue.front();
                if (!queue.empty()) {
                    queue.pop_front();
                }
            } else if (command == "*CLS") {
                queue.clear();
                eventStatus = 0;
                continue;
            } else {
                continue;
            }
            reply += (answered ? ";" : "") + field;
            answered = true;
        }
        return answered ? reply + "\n" : "";
    };
    return std::make_unique<ScriptedTransport>(peer);
}

} // namespace driver_test
