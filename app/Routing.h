#pragma once

// Which list and register belong to which UART, and how list positions map to connector codes.

#include <array>
#include <cstddef>
#include <cstdint>

struct TRoutingSlot
{
    const char *Label;
    const char *List; // object name of the slot's drop-down list
    uint32_t Offset;  // routing register, first region
    int DefaultPosition;
};

// In the order every transfer visits them.
inline constexpr std::array<TRoutingSlot, 6> RoutingSlots{{
    {"COM PC UART1", "ComboBox1", 0x280, 3},
    {"COM PC UART2", "ComboBox2", 0x284, 4},
    {"EUART1", "ComboBox3", 0x288, 1},
    {"EUART2", "ComboBox4", 0x28C, 2},
    {"EUART3", "ComboBox5", 0x290, 0},
    {"EUART4", "ComboBox6", 0x294, 0},
}};

// The entries of every routing list, by list position.
inline constexpr std::array<const char *, 5> RoutingChoices{
    "nepřipojeno",
    "konektor K1 (karta VLM-3307Q - RS-485)",
    "konektor K2 (karta VLM-3307Q - RS-485)",
    "konektor K1 (rozšíření RS-232/422/485)",
    "konektor K2 (rozšíření RS-232/422/485)",
};

// List position -> connector code, and (being its own inverse) code -> list position.
inline constexpr std::array<uint8_t, 5> ConnectorCodes{0, 3, 4, 1, 2};

// The list position for a routing register's value: only its low byte counts. A byte that is no
// connector code gives -1, which leaves the list with no selection.
inline int PositionForRegister(uint32_t value)
{
    const uint32_t code = value & 0xFFu;
    return code < ConnectorCodes.size() ? ConnectorCodes[code] : -1;
}

// The code stored for a list position 0 to 4.
inline uint32_t CodeForPosition(int position)
{
    return ConnectorCodes.at(static_cast<std::size_t>(position));
}
