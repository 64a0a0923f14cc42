/*
 * Builds a TMachine from scenario text, one line at a time, and gives up at the first line it
 * cannot accept. ParseScenario cuts the text into lines, Words splits a line into words, and
 * TParser::Line picks a handler by the first word; the handler checks the rest and writes into the
 * machine. Errors travel back up as strings, an empty one meaning success, and ParseScenario puts
 * the file name and line number in front. Order matters for lines that describe a card: they
 * change the card declared last, so they must follow its card line. A failed parse hands back none
 * of what earlier lines built.
 */
#include "scenario.h"

#include "misbehaviour.h"
#include "printable.h"

#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// Splits a line into words; "double quotes" hold spaces. `error` is set on an open quote.
std::vector<std::string> Words(const std::string &line, std::string &error)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A # starts a comment only where a word would start: in "card 7 # spare" the rest is
        // dropped, but 7#spare stays one word, # included.
        if (line[i] == '#')
            break;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            // Quotes may open in the middle of a word and the quoted part joins what surrounds it,
            // so info1="a b" becomes the single word info1=a b. There is no escape for a quote
            // inside quotes.
            if (line[i] == '"') {
                const size_t end = line.find('"', i + 1);
                if (end == std::string::npos) {
                    error = "a quote is not closed";
                    return {};
                }
                word += line.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                word += line[i++];
            }
        }
        // Pushed even when empty, so a bare "" counts as a word.
        words.push_back(word);
    }
    return words;
}

// Reads a number that must fill the whole text and fit 32 bits. Base 0 lets the prefix choose the
// base: 0x10 is 16, 010 is octal 8, and 10 is ten. On failure `value` keeps what it held.
bool Number(const std::string &text, uint32_t &value)
{
    // strtoull takes a minus sign and negates in unsigned arithmetic, so without this test
    // -18446744073709551615 would come out as 1.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // With no digits `end` stays at the start of the text, so "abc" fails on its first character.
    // A number too big even for strtoull comes back as the largest unsigned long long, which the
    // range test refuses too.
    if (*end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Knows the eight functions a fail line may name. MemWrite and MemRead are left out, since fail
// needs a function that reports a status; AnyFunctionByName adds them for the other keywords.
bool FunctionByName(const std::string &name, TFunction &function)
{
    for (TFunction candidate :
         {TFunction::CardsInSystem, TFunction::Card_DID, TFunction::Card_BUS, TFunction::Card_SLOT,
          TFunction::Open, TFunction::Close, TFunction::BAR11_BaseAdr, TFunction::BAR13_BaseAdr}) {
        if (name == FunctionName(candidate)) {
            function = candidate;
            return true;
        }
    }
    return false;
}

bool AnyFunctionByName(const std::string &name, TFunction &function)
{
    if (FunctionByName(name, function))
        return true;
    for (TFunction candidate : {TFunction::MemWrite, TFunction::MemRead})
        if (name == FunctionName(candidate)) {
            function = candidate;
            return true;
        }
    return false;
}

// Applies one line at a time to a machine it only refers to, which must therefore outlive it. What
// carries over between lines lives in that machine: the last entry of Cards is the card that later
// lines change.
class TParser
{
public:
    explicit TParser(TMachine &machine) : machine(machine) {}

    // Returns what is wrong with the line, or an empty string.
    std::string Line(const std::vector<std::string> &words)
    {
        // Needs at least one word, which ParseScenario ensures by skipping lines that have none.
        const std::string &keyword = words[0];
        if (keyword == "card")
            return Card(words);
        if (keyword == "routing" || keyword == "eeprom")
            return Codes(words);
        if (keyword == "control")
            return Control(words);
        if (keyword == "refuse-writes")
            return RefuseWrites(words);
        if (keyword == "eeprom-ignores-store")
            return EepromIgnoresStore(words);
        if (keyword == "fail")
            return Fail(words);
        if (keyword == "fault" || keyword == "hang" || keyword == "exit")
            return Misbehaviour(words);
        if (keyword == "slow")
            return Slow(words);
        if (keyword == "shutdown")
            return Shutdown(words);
        // Words taken from the file go through Quoted before they enter a message, because they
        // may hold control bytes that a terminal would act on.
        return "unknown keyword " + Quoted(keyword);
    }

private:
    // key=value pairs after the first `fixed` words.
    std::string Pairs(const std::vector<std::string> &words, size_t fixed,
                      std::map<std::string, std::string> &pairs)
    {
        for (size_t i = fixed; i < words.size(); ++i) {
            // Only the first = separates, so info1=a=b gives the value a=b. An empty key or value
            // passes here; the callers refuse the empty key as an unknown field.
            const size_t equals = words[i].find('=');
            if (equals == std::string::npos)
                return "expected key=value, found " + Quoted(words[i]);
            const std::string key = words[i].substr(0, equals);
            if (pairs.count(key))
                return Quoted(key) + " given twice";
            pairs[key] = words[i].substr(equals + 1);
        }
        return {};
    }

    std::string Card(const std::vector<std::string> &words)
    {
        uint32_t id = 0, bus = 0, slot = 0;
        if (machine.Cards.size() == MaxCards)
            return "more than " + std::to_string(MaxCards) + " cards";
        if (words.size() < 2 || !Number(words[1], id))
            return "card needs a device identifier";
        std::map<std::string, std::string> pairs;
        if (std::string error = Pairs(words, 2, pairs); !error.empty())
            return error;
        for (const auto &[key, value] : pairs) {
            if (key != "bus" && key != "slot" && key != "serial" && key != "info1" &&
                key != "info2" && key != "info3")
                return "unknown card field " + Quoted(key);
            // Unknown keys were refused just above, so the prefix test can match only info1, info2
            // and info3. The limit counts bytes: 16 pass and 17 do not, and a two-byte UTF-8
            // character uses up two.
            if (key.rfind("info", 0) == 0 || key == "serial") {
                if (value.size() > 16)
                    return key + " is longer than 16 characters";
            }
        }
        if (!pairs.count("bus") || !Number(pairs["bus"], bus))
            return "card needs bus=<number>";
        if (!pairs.count("slot") || !Number(pairs["slot"], slot))
            return "card needs slot=<number>";
        // For a serial or info field that was not given, operator[] adds an empty string, so
        // omitted and empty fields reach MakeCard alike.
        machine.Cards.push_back(MakeCard(id, bus, slot, pairs["serial"], pairs["info1"],
                                         pairs["info2"], pairs["info3"]));
        return {};
    }

    std::string Codes(const std::vector<std::string> &words)
    {
        if (machine.Cards.empty())
            return words[0] + " before any card";
        if (words.size() != 1 + RoutingRegisters)
            return words[0] + " needs six codes";
        // The codes are gathered here first, so the card is touched only once they have all proved
        // to be bytes.
        std::array<uint8_t, RoutingRegisters> codes{};
        for (int i = 0; i < RoutingRegisters; ++i) {
            uint32_t code = 0;
            if (!Number(words[1 + i], code) || code > 0xFF)
                return Quoted(words[1 + i]) + " is not a byte";
            codes[i] = static_cast<uint8_t>(code);
        }
        TCard &card = machine.Cards.back();
        if (words[0] == "routing")
            SetRouting(card, codes);
        else
            card.Eeprom = codes;
        return {};
    }

    std::string Control(const std::vector<std::string> &words)
    {
        if (machine.Cards.empty())
            return "control before any card";
        // The size test comes first, so words[1] exists when it is read. Number writes straight
        // into the card, and a later control line for the same card replaces the value.
        if (words.size() != 2 || !Number(words[1], machine.Cards.back().RestartControl))
            return "control needs one number";
        return {};
    }

    std::string RefuseWrites(const std::vector<std::string> &words)
    {
        if (machine.Cards.empty())
            return "refuse-writes before any card";
        if (words.size() < 2)
            return "refuse-writes needs one register or more";
        // Offsets go in as they are read, so a bad one leaves those before it in place;
        // ParseScenario then discards the whole machine.
        for (size_t i = 1; i < words.size(); ++i) {
            uint32_t offset = 0;
            if (!Number(words[i], offset))
                return Quoted(words[i]) + " is not a register offset";
            machine.Cards.back().WritesRefused.insert(offset);
        }
        return {};
    }

    std::string EepromIgnoresStore(const std::vector<std::string> &words)
    {
        if (machine.Cards.empty())
            return "eeprom-ignores-store before any card";
        if (words.size() != 1)
            return "eeprom-ignores-store takes nothing more";
        machine.Cards.back().EepromIgnoresStore = true;
        return {};
    }

    std::string Fail(const std::vector<std::string> &words)
    {
        // Fields the line leaves out keep the values TFailure starts with. No card needs to be
        // declared yet, so fail lines may stand before card lines.
        TFailure failure{};
        if (words.size() < 2 || !FunctionByName(words[1], failure.Function))
            return "fail needs a function that reports a status (CardsInSystem, Card_DID, "
                   "Card_BUS, Card_SLOT, Open, Close, BAR11_BaseAdr, BAR13_BaseAdr)";
        std::map<std::string, std::string> pairs;
        if (std::string error = Pairs(words, 2, pairs); !error.empty())
            return error;
        for (const auto &[key, value] : pairs)
            if (key != "card" && key != "from")
                return "unknown fail field " + Quoted(key);
        if (pairs.count("card") && !Number(pairs["card"], failure.Card))
            return "card=<number> expected";
        // Calls are counted from 1, hence from=0 is refused.
        if (pairs.count("from") &&
            (!Number(pairs["from"], failure.FromCall) || failure.FromCall == 0))
            return "from=<call number, 1 or more> expected";
        machine.Failures.push_back(failure);
        return {};
    }

    // fault <Function> kind=<kind> [call=<K>], hang <Function> [call=<K>],
    // exit <Function> [status=<N>] [call=<K>]
    std::string Misbehaviour(const std::vector<std::string> &words)
    {
        TMisbehaviour misbehaviour{};
        const std::string &keyword = words[0];
        // Each word's one field besides call=.
        const std::string own = keyword == "fault" ? "kind" : keyword == "exit" ? "status" : "";
        if (words.size() < 2 || !AnyFunctionByName(words[1], misbehaviour.Function))
            return keyword + " needs one of the ten functions (CardsInSystem, ..., MemRead)";
        std::map<std::string, std::string> pairs;
        if (std::string error = Pairs(words, 2, pairs); !error.empty())
            return error;
        // A hang line has no field of its own, so `own` is empty. Without the own.empty() test,
        // "hang Open =x" would pass, because its empty key equals the empty `own`.
        for (const auto &[key, value] : pairs)
            if (key != "call" && (own.empty() || key != own))
                return "unknown " + keyword + " field " + Quoted(key);
        if (pairs.count("call") &&
            (!Number(pairs["call"], misbehaviour.Call) || misbehaviour.Call == 0))
            return "call=<call number, 1 or more> expected";
        if (keyword == "hang") {
            misbehaviour.Kind = TMisbehaviourKind::Hang;
        } else if (keyword == "exit") {
            misbehaviour.Kind = TMisbehaviourKind::Exit;
            // On POSIX systems a parent that waits for the process sees only the low eight bits of
            // the status, so 256 would look like 0.
            if (pairs.count("status") && (!Number(pairs["status"], misbehaviour.ExitStatus) ||
                                          misbehaviour.ExitStatus > 255))
                return "status=<exit status, 0 to 255> expected";
        } else if (!pairs.count("kind") || !MisbehaviourByName(pairs["kind"], misbehaviour.Kind) ||
                   misbehaviour.Kind == TMisbehaviourKind::Hang ||
                   misbehaviour.Kind == TMisbehaviourKind::Exit) {
            return "fault needs kind=access-violation, privileged-instruction, "
                   "illegal-instruction, divide-by-zero, in-page-error, noncontinuable, "
                   "stack-overflow, fail-fast or handled-access-violation";
        }
        // For "exit Open status=3 call=2" the entry added has Function Open, Kind Exit, ExitStatus
        // 3 and Call 2. MisbehaviourByName also knows "hang" and "exit", but a fault line may not
        // use them, as they have keywords of their own.
        machine.Misbehaviours.push_back(misbehaviour);
        return {};
    }

    // slow <Function> [from=<K>] ms=<M>
    std::string Slow(const std::vector<std::string> &words)
    {
        TSlowdown slowdown{};
        if (words.size() < 2 || !AnyFunctionByName(words[1], slowdown.Function))
            return "slow needs one of the ten functions (CardsInSystem, ..., MemRead)";
        std::map<std::string, std::string> pairs;
        if (std::string error = Pairs(words, 2, pairs); !error.empty())
            return error;
        for (const auto &[key, value] : pairs)
            if (key != "from" && key != "ms")
                return "unknown slow field " + Quoted(key);
        if (pairs.count("from") &&
            (!Number(pairs["from"], slowdown.FromCall) || slowdown.FromCall == 0))
            return "from=<call number, 1 or more> expected";
        // Unlike from=, ms= must be given; zero is accepted.
        if (!pairs.count("ms") || !Number(pairs["ms"], slowdown.Milliseconds))
            return "slow needs ms=<milliseconds>";
        machine.Slowdowns.push_back(slowdown);
        return {};
    }

    // shutdown kind=fault|hang
    std::string Shutdown(const std::vector<std::string> &words)
    {
        // A second line would leave a reader guessing which one the library takes.
        if (machine.AtShutdown)
            return "shutdown given twice";
        // The pairs start at word 1, as a shutdown line names no function.
        std::map<std::string, std::string> pairs;
        if (std::string error = Pairs(words, 1, pairs); !error.empty())
            return error;
        for (const auto &[key, value] : pairs)
            if (key != "kind")
                return "unknown shutdown field " + Quoted(key);
        // A missing kind reads as an empty string here and ends in the last branch, with the same
        // message as a wrong one.
        if (pairs["kind"] == "fault")
            machine.AtShutdown = TMisbehaviourKind::AccessViolation;
        else if (pairs["kind"] == "hang")
            machine.AtShutdown = TMisbehaviourKind::Hang;
        else
            return "shutdown needs kind=fault or kind=hang";
        return {};
    }

    TMachine &machine;
};

} // namespace

TScenario ParseScenario(const std::string &text, const std::string &fileName)
{
    TScenario scenario;
    TParser parser(scenario.Machine);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline removes only the \n, so a file with Windows line ends would otherwise leave a \r
        // stuck to the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string error;
        const std::vector<std::string> words = Words(line, error);
        if (error.empty() && !words.empty())
            error = parser.Line(words);
        if (!error.empty()) {
            // The reset comes before Broken is set, or it would overwrite the flag. The caller
            // gets a machine marked broken, never a half-built one.
            scenario.Machine = TMachine{};
            scenario.Machine.Broken = true;
            scenario.Error = Printable(fileName) + ":" + std::to_string(number) + ": " + error;
            return scenario;
        }
    }
    return scenario;
}

} // namespace sim
