/*
 * Scans the windows' arguments for the limit on library calls, has Seconds turn each value found
 * into milliseconds, and steps over other words without complaint.
 */
#include "WindowOptions.h"

#include <cmath>
#include <cstdlib>

namespace {

const char *const TimeoutOption = "--timeout";

bool Seconds(const std::string &text, std::chrono::milliseconds &span)
{
    // On an empty text strtod stops at the terminator and gives 0, which the check below would
    // accept, so `--timeout=` is refused here.
    if (text.empty())
        return false;
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Up to a week: beyond that the wait is for ever in all but name.
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 7 * 24 * 3600)
        return false;
    // Fractions are kept to the millisecond: "2.5" gives 2500. On a refusal span is left
    // untouched.
    span = std::chrono::milliseconds(std::llround(seconds * 1000));
    return true;
}

} // namespace

TWindowOptions ParseWindowOptions(const std::vector<std::string> &arguments)
{
    TWindowOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string value;
        const std::string &argument = arguments[i];
        if (argument == TimeoutOption) {
            if (i + 1 == arguments.size()) {
                options.Error = std::string("Volba ") + TimeoutOption + " potřebuje počet sekund.";
                break;
            }
            // Stepping onto the value keeps the loop from reading it as an argument of its own.
            value = arguments[++i];
        } else if (argument.rfind(std::string(TimeoutOption) + "=", 0) == 0) {
            value = argument.substr(std::string(TimeoutOption).size() + 1);
        } else {
            continue;
        }
        std::chrono::milliseconds timeout{};
        if (Seconds(value, timeout))
            options.CallTimeout = timeout;
        else
            options.Error = std::string("Volba ") + TimeoutOption + ": \"" + value +
                            "\" není počet sekund od 0 do 604800; platí 60 s.";
    }
    return options;
}
