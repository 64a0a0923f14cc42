#pragma once

// Scenario files: the cards of a simulated machine, and the library calls to fail or to misbehave.
//
//   # comment
//   card 0x0401 bus=3 slot=5 serial=SIM-0001 info1=VLM-3307Q info2=SIMULATED info3="REV 1.0"
//   routing 1 2 0 0 3 4      live routing of the card above, codes (bytes); sets its EEPROM too
//   eeprom 1 2 3 4 0 0       its EEPROM copy, where that differs
//   control 0x20             its restart control value
//   refuse-writes 0x284 0x290  first-region registers of the card above that take no write
//                            (MemWrite reports a failure, the register keeps its value)
//   eeprom-ignores-store     the EEPROM of the card above takes the store command and stores
//                            nothing
//   fail Open card=1 from=2  the named function fails for that card from its 2nd call on
//   fault MemRead kind=access-violation call=5
//                            its 5th call (1 without call=), for whichever card, faults
//                            (misbehaviour.h names the kinds)
//   hang MemWrite call=3     its 3rd call never returns
//   exit Open status=3 call=2  its 2nd call ends the process with exit(3) (status 3 without
//                            status=; 0 to 255)
//   slow MemRead from=4 ms=300  its calls from the 4th on wait 300 ms first (from the 1st without
//                            from=), then do their work
//   shutdown kind=fault      the library's shutdown code faults (kind=hang: never returns) when
//                            the process that read this scenario ends (shutdown_code.h)
//
// Numbers are decimal or 0x-hexadecimal; a text is one word or "in double quotes", at most 16
// characters. A scenario holds at most MaxCards cards.

#include "card_model.h"

#include <string>

namespace sim {

struct TScenario
{
    TMachine Machine;
    std::string Error; // "file:line: what", empty when the scenario was read
};

TScenario ParseScenario(const std::string &text, const std::string &fileName);

} // namespace sim
