// Default keys: the 80/160 models write 13 device parameters, the 58 model five,
// the labelling machines the five sequence keys followed by the 13 of the 80/160.
#include "config/default_keys.h"

#include "printers/printer_enum.h"

namespace {

// Holds the default settings as constant tables and hands them out as one list per model type.
// ClumoRegistry::WriteDefaults walks the list and appends missing keys in table order, so the
// order here becomes the line order in a new file. Values are text that goes unchanged behind the
// "=", so "0.0" and "0" stay distinct.
constexpr DefaultKey kMirexSequence[] = {
    {"CONFIG_AUTOMATENABLAUF_ENABLED", "1"}, {"CONFIG_REMOTE_BETRIEBSART", "0"}, {"CONFIG_LAYOUT_NR", "250"},
    {"CONFIG_LOGO_NR", "99"},                {"CONFIG_MIREXP_LABELLING_POS", "0"}};

constexpr DefaultKey kModel80And160[] = {
    {"GL2A_DRUCKBILD_OFFSET_VERT", "0.0"}, {"GL2D_ETIKET_VORSCHUB", "0.0"},   {"GLAE_DRUCKBILD_OFFSET_HORIZ", "0.0"},
    {"GW6C_ABNAHME_LS", "0"},              {"GWA2_DRUCKAUSGABE", "2"},        {"GWA9_DRUCKTECHNIK", "0"},
    {"GWE8_SCHNEIDVORR_ENA", "0"},         {"GL5F_DRUCK_GESCHW", "150"},      {"GL69_ETIKET_LS_VKOFFSET", "0.0"},
    {"GL97_DRU_SATURATION_DT", "0.0"},     {"GL9A_DRU_SATURATION_TTF", "0.0"}, {"GW97_REVERSBETRIEB", "1"},
    {"GW9B_180GRAD_ETIKET", "1"}};

// Four of these keys also stand in the 80/160 table; GL70_ETIKET_LS_HKOFFSET is found only here.
constexpr DefaultKey kModel58[] = {{"GL2A_DRUCKBILD_OFFSET_VERT", "0.0"},
                                   {"GLAE_DRUCKBILD_OFFSET_HORIZ", "0.0"},
                                   {"GWA2_DRUCKAUSGABE", "2"},
                                   {"GL69_ETIKET_LS_VKOFFSET", "0.0"},
                                   {"GL70_ETIKET_LS_HKOFFSET", "0.0"}};

}  // namespace

const std::vector<DefaultKey>& DefaultKeysOfModel(DWORD model_type) {
  // Each list is built once, on the first call, and lives until the program ends, so callers may
  // keep the reference.
  static const std::vector<DefaultKey> k80(std::begin(kModel80And160), std::end(kModel80And160));
  static const std::vector<DefaultKey> k58(std::begin(kModel58), std::end(kModel58));
  static const std::vector<DefaultKey> kMirex = [] {
    std::vector<DefaultKey> keys(std::begin(kMirexSequence), std::end(kMirexSequence));
    keys.insert(keys.end(), std::begin(kModel80And160), std::end(kModel80And160));
    return keys;
  }();
  static const std::vector<DefaultKey> kNone;
  switch (model_type) {
    case kModelType80And160: return k80;
    case kModelType58: return k58;
    case kModelTypeMirex: return kMirex;
    // With an empty list WriteDefaults changes nothing and still answers true.
    default: return kNone;
  }
}
