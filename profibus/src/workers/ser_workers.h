// The serial layer's workers for a client: the initialisation of a card channel
// for one device (its checks in order, the first initialisation with the wait for
// the station list, the comparison of later ones with the channel's first
// parameters), and the traffic of the client's device: frames sent, sent without
// waiting and checked later, and fetched.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "bookkeeping/card_channels.h"
#include "comdpr/comdpr_records.h"
#include "format/dpr_errors.h"

namespace profibus {

inline constexpr PbError kErrSerLogChannel = 19;

PbError ProfibusInitSer(int card, std::uint8_t device_nr, std::uint8_t own_device_nr, std::int16_t service,
                        TYserviceSerParam* params);
PbError ProfibusInitSerDevice(ClientId client, int card, std::uint8_t device_nr, std::uint8_t own_device_nr,
                              std::int16_t service, const TYserviceSerParam& params);
bool CheckSerParams(const TYserviceSerParam& fresh, const TYserviceSerParam& saved);
void SaveSerParams(const TYserviceSerParam& params, int card, int index);
void ClearSavedSerParams();

// The whole sequence behind ComProfibusInitSer.
PbError SerInitWorker(ClientId client, std::uint16_t card, std::uint8_t device_nr, std::uint8_t own_device_nr,
                      std::int16_t service, TYserviceSerParam* params);
// functionCall 1 sends and waits, 2 sends and gives an invoke handle; the used
// size must fit both bufferMaxSize and the bytes given (6158 otherwise).
PbError PfbSendWorker(ClientId client, std::uint8_t functionCall, const TYtelAddr& address, std::uint16_t options,
                      std::uint16_t bufferMaxSize, std::uint16_t bufferUsedSize, std::string_view data,
                      std::uint16_t timeout, std::uint8_t* status, std::int16_t* invokeHdl);
PbError PfbGetWorker(ClientId client, TYtelAddr* address, std::uint16_t* bufferMaxSize, std::uint16_t* bufferUsedSize,
                     std::vector<std::uint8_t>* data, std::uint16_t timeout, std::uint8_t* status);
PbError SerPutCheckWorker(ClientId client, const TYtelAddr& address, std::int16_t invokeHdl, std::uint16_t timeout,
                          std::uint8_t* status, std::uint16_t* bufferMaxSize, std::uint16_t* bufferUsedSize,
                          std::vector<std::uint8_t>* data);

}  // namespace profibus
