// The character-reference names (the HTML 4 set without OElig, oelig, Scaron, scaron,
// Yuml, fnof, circ, tilde and Prime) and their code points. The order is the one the
// lookup was made for: sorted without regard to case, upper case first within a pair.
// "and" and "or" carry 8869 and 8870, the values the printer descriptions rely on.
#include "markup/entity_table.h"

#include <cstring>

namespace {

// The name is stored without its '&' and ';', as lookup receives it.
struct EntityRow {
  const char* name;
  unsigned codePoint;
};

// Row order is part of the algorithm: the binary search needs the names sorted without regard to
// case, and the last step of lookup moves to the row directly above or below to change the case of
// the first letter. A new name must go in at its sorted place, or searches that pass it can take
// the wrong half.
constexpr EntityRow kEntities[] = {
    {"Aacute", 193},
    {"aacute", 225},
    {"Acirc", 194},
    {"acirc", 226},
    {"acute", 180},
    {"AElig", 198},
    {"aelig", 230},
    {"Agrave", 192},
    {"agrave", 224},
    {"alefsym", 8501},
    {"Alpha", 913},
    {"alpha", 945},
    {"amp", 38},
    {"and", 8869},
    {"ang", 8736},
    {"Aring", 197},
    {"aring", 229},
    {"asymp", 8776},
    {"Atilde", 195},
    {"atilde", 227},
    {"Auml", 196},
    {"auml", 228},
    {"bdquo", 8222},
    {"Beta", 914},
    {"beta", 946},
    {"brvbar", 166},
    {"bull", 8226},
    {"cap", 8745},
    {"Ccedil", 199},
    {"ccedil", 231},
    {"cedil", 184},
    {"cent", 162},
    {"Chi", 935},
    {"chi", 967},
    {"clubs", 9827},
    {"cong", 8773},
    {"copy", 169},
    {"crarr", 8629},
    {"cup", 8746},
    {"curren", 164},
    {"dagger", 8224},
    {"Dagger", 8225},
    {"darr", 8595},
    {"dArr", 8659},
    {"deg", 176},
    {"Delta", 916},
    {"delta", 948},
    {"diams", 9830},
    {"divide", 247},
    {"Eacute", 201},
    {"eacute", 233},
    {"Ecirc", 202},
    {"ecirc", 234},
    {"Egrave", 200},
    {"egrave", 232},
    {"empty", 8709},
    {"emsp", 8195},
    {"ensp", 8194},
    {"Epsilon", 917},
    {"epsilon", 949},
    {"equiv", 8801},
    {"Eta", 919},
    {"eta", 951},
    {"ETH", 208},
    {"eth", 240},
    {"Euml", 203},
    {"euml", 235},
    {"euro", 8364},
    {"exist", 8707},
    {"forall", 8704},
    {"frac12", 189},
    {"frac14", 188},
    {"frac34", 190},
    {"frasl", 8260},
    {"Gamma", 915},
    {"gamma", 947},
    {"ge", 8805},
    {"gt", 62},
    {"harr", 8596},
    {"hArr", 8660},
    {"hearts", 9829},
    {"hellip", 8230},
    {"Iacute", 205},
    {"iacute", 237},
    {"Icirc", 206},
    {"icirc", 238},
    {"iexcl", 161},
    {"Igrave", 204},
    {"igrave", 236},
    {"image", 8465},
    {"infin", 8734},
    {"int", 8747},
    {"Iota", 921},
    {"iota", 953},
    {"iquest", 191},
    {"isin", 8712},
    {"Iuml", 207},
    {"iuml", 239},
    {"Kappa", 922},
    {"kappa", 954},
    {"Lambda", 923},
    {"lambda", 955},
    {"lang", 9001},
    {"laquo", 171},
    {"larr", 8592},
    {"lArr", 8656},
    {"lceil", 8968},
    {"ldquo", 8220},
    {"le", 8804},
    {"lfloor", 8970},
    {"lowast", 8727},
    {"loz", 9674},
    {"lrm", 8206},
    {"lsaquo", 8249},
    {"lsquo", 8216},
    {"lt", 60},
    {"macr", 175},
    {"mdash", 8212},
    {"micro", 181},
    {"middot", 183},
    {"minus", 8722},
    {"Mu", 924},
    {"mu", 956},
    {"nabla", 8711},
    {"nbsp", 160},
    {"ndash", 8211},
    {"ne", 8800},
    {"ni", 8715},
    {"not", 172},
    {"notin", 8713},
    {"nsub", 8836},
    {"Ntilde", 209},
    {"ntilde", 241},
    {"Nu", 925},
    {"nu", 957},
    {"Oacute", 211},
    {"oacute", 243},
    {"Ocirc", 212},
    {"ocirc", 244},
    {"Ograve", 210},
    {"ograve", 242},
    {"oline", 8254},
    {"Omega", 937},
    {"omega", 969},
    {"Omicron", 927},
    {"omicron", 959},
    {"oplus", 8853},
    {"or", 8870},
    {"ordf", 170},
    {"ordm", 186},
    {"Oslash", 216},
    {"oslash", 248},
    {"Otilde", 213},
    {"otilde", 245},
    {"otimes", 8855},
    {"Ouml", 214},
    {"ouml", 246},
    {"para", 182},
    {"part", 8706},
    {"permil", 8240},
    {"perp", 8869},
    {"Phi", 934},
    {"phi", 966},
    {"Pi", 928},
    {"pi", 960},
    {"piv", 982},
    {"plusmn", 177},
    {"pound", 163},
    {"prime", 8242},
    {"prod", 8719},
    {"prop", 8733},
    {"Psi", 936},
    {"psi", 968},
    {"quot", 34},
    {"radic", 8730},
    {"rang", 9002},
    {"raquo", 187},
    {"rarr", 8594},
    {"rArr", 8658},
    {"rceil", 8969},
    {"rdquo", 8221},
    {"real", 8476},
    {"reg", 174},
    {"rfloor", 8971},
    {"Rho", 929},
    {"rho", 961},
    {"rlm", 8207},
    {"rsaquo", 8250},
    {"rsquo", 8217},
    {"sbquo", 8218},
    {"sdot", 8901},
    {"sect", 167},
    {"shy", 173},
    {"Sigma", 931},
    {"sigma", 963},
    {"sigmaf", 962},
    {"sim", 8764},
    {"spades", 9824},
    {"sub", 8834},
    {"sube", 8838},
    {"sum", 8721},
    {"sup", 8835},
    {"sup1", 185},
    {"sup2", 178},
    {"sup3", 179},
    {"supe", 8839},
    {"szlig", 223},
    {"Tau", 932},
    {"tau", 964},
    {"there4", 8756},
    {"Theta", 920},
    {"theta", 952},
    {"thetasym", 977},
    {"thinsp", 8201},
    {"THORN", 222},
    {"thorn", 254},
    {"times", 215},
    {"trade", 8482},
    {"Uacute", 218},
    {"uacute", 250},
    {"uarr", 8593},
    {"uArr", 8657},
    {"Ucirc", 219},
    {"ucirc", 251},
    {"Ugrave", 217},
    {"ugrave", 249},
    {"uml", 168},
    {"upsih", 978},
    {"Upsilon", 933},
    {"upsilon", 965},
    {"Uuml", 220},
    {"uuml", 252},
    {"weierp", 8472},
    {"Xi", 926},
    {"xi", 958},
    {"Yacute", 221},
    {"yacute", 253},
    {"yen", 165},
    {"yuml", 255},
    {"Zeta", 918},
    {"zeta", 950},
    {"zwj", 8205},
    {"zwnj", 8204},
};
constexpr int kEntityCount = static_cast<int>(sizeof(kEntities) / sizeof(kEntities[0]));
// Stops the build when a row is added or lost by accident. The count also sets the upper end of
// the search, so it is derived from the array and only checked here.
static_assert(kEntityCount == 243);

// Changes only 'A' to 'Z', by adding 32 ('A' 65 becomes 'a' 97). Digits and bytes above 127 pass
// unchanged, and no locale is involved, so the order agrees with the table on every system.
unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Compares `ref` with `name` over the reference's own length without regard to case;
// a table name that ends early compares as smaller.
int compareOverRef(std::string_view ref, const char* name) {
  // Only the bytes of ref are looked at, so "al" compares equal to "alefsym", while "alphas"
  // against "alpha" meets the name's NUL at index 5 and gives 1.
  for (std::size_t i = 0; i < ref.size(); ++i) {
    unsigned char a = lowerAscii(static_cast<unsigned char>(ref[i]));
    unsigned char b = lowerAscii(static_cast<unsigned char>(name[i]));
    if (a != b) return a < b ? -1 : 1;
    // Both bytes are NUL here, which needs a NUL inside ref. Answering 1 stops the loop before it
    // reads past the end of the name.
    if (b == 0) return 1;
  }
  return 0;
}

}  // namespace

// Takes the longest name from the table itself ("thetasym", 8), so a longer new row raises the
// limit for lookup and for the parser, which uses it to decide when a reference is too long to be
// a name.
EntityTable::EntityTable() {
  for (const auto& row : kEntities) {
    std::size_t len = std::strlen(row.name);
    if (len > longest_) longest_ = len;
  }
}

std::size_t EntityTable::size() const { return kEntityCount; }

std::optional<unsigned> EntityTable::lookup(std::string_view ref) const {
  // An empty reference would compare equal to the first row probed, since there is nothing to
  // compare, so it has to be turned away before the search. One longer than the longest name
  // cannot match.
  if (ref.empty() || ref.size() > longest_) return std::nullopt;
  // Both ends are inclusive. For "Aacute" the probes are rows 121, 60, 30, 15, 7, 3 and 1; row 1
  // is "aacute", which is equal when case is ignored, and the step after the loop moves to row 0
  // and answers 193.
  int low = 0;
  int high = kEntityCount - 1;
  int probe = high / 2;
  while (true) {
    int cmp = compareOverRef(ref, kEntities[probe].name);
    if (cmp == 0) break;
    if (cmp < 0) {
      high = probe;
    } else {
      // Halving rounds down, so with one row left above the probe the next probe would be the same
      // row again. Moving low up to high gets that row tested; without it the last row, "zwnj",
      // would never be found (probes 240, 241, then 242).
      low = (high - probe == 1) ? high : probe;
    }
    int next = low + (high - low) / 2;
    // The range can shrink no further once the probe stays where it is, so this is the way out for
    // an unknown name.
    if (next == probe) return std::nullopt;
    probe = next;
  }
  // Settle between the upper- and lower-case forms by the exact first letter.
  unsigned char mine = static_cast<unsigned char>(ref[0]);
  // In ASCII capitals sort below small letters. A row that starts with a capital when ref has a
  // small letter sends the choice one row down the table, and the opposite case one row up; equal
  // first letters keep the row that was hit.
  unsigned char theirs = static_cast<unsigned char>(kEntities[probe].name[0]);
  int chosen = probe;
  if (theirs < mine) {
    chosen = probe + 1;
  } else if (theirs > mine) {
    chosen = probe - 1;
  }
  // A step off either end of the table falls back to the row that was hit.
  if (chosen < 0 || chosen >= kEntityCount) chosen = probe;
  return kEntities[chosen].codePoint;
}
