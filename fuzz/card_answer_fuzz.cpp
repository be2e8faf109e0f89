// Fuzz body: what the service reads out of a card's answers, the station-list
// walk and the queue-data reader. Whatever counts and lengths the card sends,
// nothing may be read or written outside the answer, and data read is always
// exactly as long as its record says.
#include "card_answer_fuzz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "requests/ser_requests.h"
#include "requests/tel_requests.h"

namespace profibus {

void FuzzCardAnswer(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  std::vector<std::uint8_t> answer(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    SerStationListHead head;
    SerParseStationList(answer, &head);
    if (answer.size() < 10) return;
    for (std::size_t i = 0; i < head.count; ++i) {
      const std::size_t at = head.table + 4 * i;
      if (at + 4 > answer.size()) break;
      std::uint32_t entry;
      std::memcpy(&entry, answer.data() + at, 4);
      (void)entry;
    }
    return;
  }
  TYtelEmpfAntw_ record{};
  std::vector<std::uint8_t> out;
  std::uint16_t connection = 0;
  if (TelReadQueueData(answer, &record, &out, &connection, 0) == 0 && out.size() != record.bufferUsedSize) std::abort();
}

}  // namespace profibus
