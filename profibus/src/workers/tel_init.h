// The telegram manager's initialisation for a client: the checks in order, the
// first initialisation of a card's manager (system bus, manager, bus wait), the
// comparison of later initialisations with the card's first parameters, the
// client's device entry with or without the card's spontaneous-data right, and the
// parameters kept in the registry for the start-up re-initialisation.
#pragma once
#include <cstdint>

#include "bookkeeping/card_channels.h"
#include "comdpr/comdpr_records.h"
#include "format/dpr_errors.h"

namespace profibus {

// Initialises the card's manager, or compares with its first parameters (6169
// when they differ). Runs no card request when the manager already runs.
PbError ProfibusInitTel(int card, std::uint8_t device_nr, std::int16_t service, const TYserviceTelParam& params,
                        std::int16_t flag_spont);
// Records the client's telegram device at the front of list [card][0].
PbError ProfibusInitTelDevice(int card, std::uint8_t device_nr, std::int16_t service, const TYserviceTelParam& params,
                              std::int16_t flag_spont, ClientId client);
// True when the parameters the card compares are equal; logs the first difference.
bool CheckTelParams(const TYserviceTelParam& fresh, const TYserviceTelParam& saved);
void SaveTelParams(const TYserviceTelParam& params, int card);
// The whole sequence behind ComProfibusInitTelSpontData (6169 included in the result).
PbError TelInitSpontData(ClientId client, std::uint16_t card, std::uint8_t device_nr, std::int16_t service,
                         const TYserviceTelParam& params, std::int16_t flag_spont);
// Forgets the saved parameters of every card (service start, tests).
void ClearSavedTelParams();

}  // namespace profibus
