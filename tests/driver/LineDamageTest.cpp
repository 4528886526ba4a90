// Every single damage to every line of Pyrova's session, on an in-memory line: open, Setup Scan
// and two Start Scans, with one line (a command or a reply) damaged at one byte offset (lost,
// added, changed, each of its 8 bits flipped) or cut at its head or tail. Whatever the damage,
// each call either fails or does what it says: an open that succeeds reset the instrument, a
// setting call that succeeds had its commands carried out, and a fetch that succeeds returns
// exactly the readings of the scan its own press started.
//
// The instrument here knows only the commands Pyrova sends, with their values: a command damaged
// into another valid one (a setting's value with one digit changed) would set that value on a
// real instrument, which no check of the line can see (docs/driver.md, "What no proof can show").
#include "OpenSession.h"
#include "Options.h"
#include "PyrovaSequence.h"
#include "ScanSequence.h"
#include "ScriptedInstrument.h"

#include <QV5318.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using driver_test::ScriptedInstrument;
using driver_test::ScriptedPeer;

constexpr const char* kPyrovaOptions = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1";

// Every damage in a plain build (about 2 s); under a sanitizer, which makes each session some 50
// times slower, every 16th, the same ones each time, so that the table stays within its time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStride = 16;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr std::size_t kStride = 16;
#else
constexpr std::size_t kStride = 1;
#endif
#else
constexpr std::size_t kStride = 1;
#endif

// The ten readings of scan n: each scan's are its own.
std::string ScanReadings(int scan) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        char reading[32];
        std::snprintf(reading, sizeof reading, "%s+2.%d%d00000E+01", i ? "," : "", scan, i);
        text += reading;
    }
    return text;
}

std::vector<std::string> SubCommands(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(';', start), line.size());
        std::string part = line.substr(start, end - start);
        if (part.starts_with(':')) {
            part.erase(0, 1);
        }
        parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool IsRegisterSetting(const std::string& command) {
    if (!command.starts_with("*ESE ") || command.size() < 6 || command.size() > 8) {
        return false;
    }
    for (std::size_t i = 5; i < command.size(); ++i) {
        if (command[i] < '0' || command[i] > '9') {
            return false;
        }
    }
    return std::stoi(command.substr(5)) <= 255;
}

enum class Side { Command, Reply };

struct Damage {
    Side side = Side::Command;
    std::size_t line = 0; // which line of the session (0: the first written)
    enum Kind { Lose, Add, Change, Flip, Head, Tail } kind = Lose;
    std::size_t at = 0; // byte offset, or bytes cut
    int bit = 0;
};

std::string Apply(const Damage& d, std::string bytes) {
    if (bytes.empty()) {
        return bytes;
    }
    // The damage was planned on a clean run's line; this run's line may be shorter (its check
    // values drawn anew take fewer digits): an offset past its end damages its last byte.
    const std::size_t at = std::min(d.at, bytes.size() - 1);
    switch (d.kind) {
    case Damage::Lose:
        bytes.erase(at, 1);
        break;
    case Damage::Add:
        bytes.insert(at, 1, '7');
        break;
    case Damage::Change:
        bytes[at] = bytes[at] == '5' ? '6' : '5';
        break;
    case Damage::Flip:
        bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ (1u << d.bit));
        break;
    case Damage::Head:
        bytes.erase(0, at);
        break;
    case Damage::Tail: // the line end stays
        bytes.erase(bytes.size() - 1 - at, at);
        break;
    }
    return bytes;
}

// What the instrument did, to judge the calls by.
struct Truth {
    int resets = 0;
    int scans = 0;
    std::set<std::string> carriedOut; // setting commands taken as sent
};

// One run of Pyrova's session with `damage` (or none); returns what went on the line.
struct Played {
    std::vector<std::string> written;    // lines as the driver wrote them
    std::vector<std::string> commands;   // each call's commands, for the judge
    std::vector<std::string> failures;   // wrong successes found
    std::vector<std::size_t> replyBytes; // each written line's reply length, LF included
};

class Session {
public:
    explicit Session(std::optional<Damage> damage, const std::set<std::string>* vocabulary)
        : m_damage(damage), m_vocabulary(vocabulary) {
        m_instrument.readings = ScanReadings(0); // an earlier program's scan
        auto transport = m_instrument.Connect(m_peer);
        auto inner = m_peer->respond;
        m_peer->respond = [this, inner](const std::string& line) { return Respond(inner, line); };
        const auto parsed = qv5318::ParseOptions(kPyrovaOptions);
        m_opened =
            qv5318::OpenSession(std::move(transport), parsed.options, true, true, &m_session);
    }
    ~Session() {
        if (m_session != VI_NULL) {
            QV5318_close(m_session);
        }
    }

    // The whole session, each call judged.
    Played Play() {
        Played run;
        if (m_opened == VI_SUCCESS && m_truth.resets == 0) {
            run.failures.push_back("the open succeeded without a reset");
        }
        if (m_opened == VI_SUCCESS) {
            m_judged = m_peer->written.size();
            scan_sequence::ConfigureScan(
                m_session, [&](int step, ViStatus status) { JudgeSetting(step, status, run); });
            for (int press = 1; press <= 2; ++press) {
                StartScan(press, run);
            }
        }
        run.written = m_peer->written;
        run.replyBytes = m_replyBytes;
        return run;
    }

private:
    std::string Respond(const std::function<std::string(const std::string&)>& inner,
                        const std::string& written) {
        const std::size_t index = m_lines++;
        std::string line = written;
        if (m_damage && m_damage->side == Side::Command && m_damage->line == index) {
            std::string bytes = Apply(*m_damage, line + "\n");
            // A lost or flipped line end runs the line into the next; here it stops there.
            line = bytes.substr(0, bytes.find('\n'));
        }
        // Commands outside Pyrova's vocabulary are command errors; the rest are carried out.
        std::string sane;
        for (const std::string& command : SubCommands(line)) {
            const bool known = m_vocabulary == nullptr || m_vocabulary->contains(command) ||
                               IsRegisterSetting(command);
            sane += (sane.empty() ? "" : ";") +
                    (known ? command : std::string(driver_test::kUnknownCommand));
            if (!known) {
                continue;
            }
            if (command == "*RST") {
                ++m_truth.resets;
            } else if (command == "INIT") {
                m_instrument.readings = ScanReadings(++m_truth.scans);
            } else if (!command.ends_with('?') && !command.starts_with('*')) {
                m_truth.carriedOut.insert(command);
            }
        }
        std::string reply = inner(sane);
        m_replyBytes.push_back(reply.size());
        if (m_damage && m_damage->side == Side::Reply && m_damage->line == index &&
            !reply.empty()) {
            reply = Apply(*m_damage, reply);
        }
        return reply;
    }

    void JudgeSetting(int step, ViStatus status, Played& run) {
        if (status != VI_SUCCESS) {
            m_judged = m_peer->written.size();
            return;
        }
        // Every command the call's line held was carried out as sent.
        for (std::size_t i = m_judged; i < m_peer->written.size(); ++i) {
            for (const std::string& command : SubCommands(m_peer->written[i])) {
                if (!command.ends_with('?') && !command.starts_with('*') &&
                    !m_truth.carriedOut.contains(command)) {
                    run.failures.push_back("setup step " + std::to_string(step) +
                                           " succeeded, but " + command + " was not carried out");
                }
            }
        }
        m_judged = m_peer->written.size();
    }

    void StartScan(int press, Played& run) {
        const int scansBefore = m_truth.scans;
        const driver_test::StartedScan scan = driver_test::StartScan(m_session);
        m_judged = m_peer->written.size();
        if (scan.status != VI_SUCCESS) {
            return;
        }
        std::vector<double> expected;
        const std::string genuine = ScanReadings(m_truth.scans);
        for (std::size_t at = 0; at < genuine.size(); at += 15) {
            expected.push_back(std::stod(genuine.substr(at, 14)));
        }
        if (m_truth.scans == scansBefore) {
            run.failures.push_back("press " + std::to_string(press) +
                                   ": a fetch succeeded though no scan of its press ran");
        } else if (scan.readings != expected) {
            run.failures.push_back("press " + std::to_string(press) +
                                   ": a fetch succeeded with readings not its scan's");
        }
    }

    std::optional<Damage> m_damage;
    const std::set<std::string>* m_vocabulary;
    ScriptedInstrument m_instrument;
    std::shared_ptr<ScriptedPeer> m_peer;
    ViSession m_session = VI_NULL;
    ViStatus m_opened = VI_ERROR_INV_OBJECT;
    Truth m_truth;
    std::size_t m_lines = 0;
    std::size_t m_judged = 0;
    std::vector<std::size_t> m_replyBytes;
};

std::string Describe(const Damage& d, const std::string& line) {
    static const char* const kKinds[] = {"lost",        "added",    "changed",
                                         "bit flipped", "head cut", "tail cut"};
    return std::string(d.side == Side::Command ? "command " : "reply to ") + "\"" + line +
           "\": " + kKinds[d.kind] + " at " + std::to_string(d.at) +
           (d.kind == Damage::Flip ? " bit " + std::to_string(d.bit) : "");
}

TEST(LineDamage, NoSingleDamageToAnyLineGivesAWrongSuccess) {
    // The clean session: its lines, their replies and the commands the instrument knows.
    const Played clean = Session(std::nullopt, nullptr).Play();
    ASSERT_TRUE(clean.failures.empty()) << clean.failures.front();
    ASSERT_GE(clean.written.size(), 14u);
    std::set<std::string> vocabulary;
    for (const std::string& line : clean.written) {
        for (const std::string& command : SubCommands(line)) {
            vocabulary.insert(command);
        }
    }
    std::size_t cases = 0;
    std::size_t runs = 0;
    std::vector<std::string> wrong;
    const auto tryDamage = [&](const Damage& damage) {
        if (cases++ % kStride != 0) {
            return;
        }
        ++runs;
        const Played run = Session(damage, &vocabulary).Play();
        for (const std::string& failure : run.failures) {
            wrong.push_back(Describe(damage, clean.written[damage.line]) + ": " + failure);
        }
    };
    for (std::size_t line = 0; line < clean.written.size(); ++line) {
        for (const Side side : {Side::Command, Side::Reply}) {
            const std::size_t bytes =
                side == Side::Command ? clean.written[line].size() + 1 : clean.replyBytes[line];
            if (bytes == 0) {
                continue; // a line without a reply
            }
            for (std::size_t at = 0; at < bytes; ++at) {
                for (const auto kind : {Damage::Lose, Damage::Add, Damage::Change}) {
                    tryDamage(Damage{side, line, kind, at, 0});
                }
                for (int bit = 0; bit < 8; ++bit) {
                    tryDamage(Damage{side, line, Damage::Flip, at, bit});
                }
            }
            for (std::size_t cut = 1; cut < bytes; ++cut) {
                tryDamage(Damage{side, line, Damage::Head, cut, 0});
                tryDamage(Damage{side, line, Damage::Tail, cut, 0});
            }
        }
    }
    EXPECT_GT(cases, 10000u);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << runs << " damaged sessions gave a "
                               << "wrong success:\n"
                               << testing::PrintToString(wrong);
}

} // namespace
