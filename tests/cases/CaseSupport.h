#pragma once

// What the tables of cases share: the driver, the simulated card, and readable failures.

#include "FormDriver.h"
#include "SimFixture.h"

#include <doctest.h>

#include <sstream>
#include <string>
#include <vector>

namespace doctest {
template <> struct StringMaker<std::vector<int>>
{
    static String convert(const std::vector<int> &values)
    {
        std::ostringstream text;
        text << "{";
        for (size_t i = 0; i < values.size(); ++i)
            text << (i ? ", " : "") << values[i];
        text << "}";
        return text.str().c_str();
    }
};
template <> struct StringMaker<std::vector<std::string>>
{
    static String convert(const std::vector<std::string> &lines)
    {
        std::ostringstream text;
        text << "{";
        for (size_t i = 0; i < lines.size() && i < 8; ++i)
            text << (i ? ", " : "") << '"' << lines[i] << '"';
        if (lines.size() > 8)
            text << ", ... " << lines.size() << " lines";
        text << "}";
        return text.str().c_str();
    }
};
template <> struct StringMaker<TOutcomeKind>
{
    static String convert(TOutcomeKind kind)
    {
        // A switch, so that the compiler names an outcome added without its name here.
        switch (kind) {
        case TOutcomeKind::Done:
            return "Done";
        case TOutcomeKind::Unchanged:
            return "Unchanged";
        case TOutcomeKind::LibraryError:
            return "LibraryError";
        case TOutcomeKind::NothingSelected:
            return "NothingSelected";
        case TOutcomeKind::Conflict:
            return "Conflict";
        case TOutcomeKind::NothingChosen:
            return "NothingChosen";
        case TOutcomeKind::NoCardAtAll:
            return "NoCardAtAll";
        case TOutcomeKind::NoCardOfModel:
            return "NoCardOfModel";
        case TOutcomeKind::CardBusy:
            return "CardBusy";
        case TOutcomeKind::CardLockFailed:
            return "CardLockFailed";
        case TOutcomeKind::WriteNotTaken:
            return "WriteNotTaken";
        case TOutcomeKind::EepromNotTaken:
            return "EepromNotTaken";
        }
        return "another outcome";
    }
};
} // namespace doctest

// doctest prints any enum as its number without asking StringMaker; this overload, found by
// argument-dependent lookup, makes it print the outcome's name.
inline doctest::String toString(TOutcomeKind kind)
{
    return doctest::StringMaker<TOutcomeKind>::convert(kind);
}

// The recorded trace is exactly `expected`; a failure names the first line where they part.
#define CHECK_TRACE(...)                                                                           \
    do {                                                                                           \
        const fixture::TLines checkedTrace = fixture::Trace();                                     \
        const fixture::TLines expectedTrace = (__VA_ARGS__);                                       \
        CHECK_MESSAGE(checkedTrace == expectedTrace,                                               \
                      fixture::TraceDifference(checkedTrace, expectedTrace));                      \
    } while (false)

// After every case: no rule of the simulated card was broken and no card was left open.
#define CHECK_CARDS_LEFT_CLEAN() CHECK(fixture::CardsLeftUnclean() == "")

namespace cases {
inline const std::string LibraryError = "Chyba knihovny Zavel_OX952";
inline const std::string Conflict = "Chyba - nelze přiřadit stejný konektor na více UART";
inline const std::string NothingChosen = "Chyba - u některého UART není vybráno připojení";
inline constexpr uint32_t Model = 0x0401;
inline constexpr uint32_t OtherModel = 0x0402;
inline const char *const CardButtons[] = {"Button1", "Button2", "Button4", "Button5", "Button6"};

// A check's conflicts as "position: slot slot; ...", for comparisons that read well when they fail.
inline std::string DescribedConflicts(const std::vector<TConnectorConflict> &conflicts)
{
    std::string text;
    for (const TConnectorConflict &conflict : conflicts) {
        text += (text.empty() ? "" : "; ") + std::to_string(conflict.Position) + ":";
        for (int slot : conflict.Slots)
            text += " " + std::to_string(slot);
    }
    return text;
}
} // namespace cases
